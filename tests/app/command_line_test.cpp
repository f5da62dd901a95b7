// The command line: which arguments are files, which are the two questions, which are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/texts.h"

namespace {

using Action = CommandLine::Action;

struct Row {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::vector<std::string> files;
  std::string badOption;
};

CommandLine parse(std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("ternwick")};
  for (std::string& arg : args) argv.push_back(arg.data());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLineTest, EachArgumentIsAFileAQuestionOrRefused) {
  const Row rows[] = {
      {"nothing", {}, Action::kRun, {}, ""},
      {"one file", {"take.wav"}, Action::kRun, {"take.wav"}, ""},
      {"several files, in order", {"a.wav", "/b.wav", "c"}, Action::kRun, {"a.wav", "/b.wav", "c"}, ""},
      {"help", {"--help"}, Action::kHelp, {}, ""},
      {"short help", {"-h"}, Action::kHelp, {}, ""},
      {"version", {"--version"}, Action::kVersion, {}, ""},
      {"help wins over files and bad options", {"a.wav", "--bogus", "--help"}, Action::kHelp, {}, ""},
      {"an option we do not know", {"--bogus", "a.wav"}, Action::kBadOption, {"a.wav"}, "--bogus"},
      {"Qt's own options are not taken", {"-platform", "offscreen"}, Action::kBadOption, {"offscreen"}, "-platform"},
      {"after --, a dash begins a file", {"--", "-take.wav", "--help"}, Action::kRun, {"-take.wav", "--help"}, ""},
      {"a lone dash is a file", {"-"}, Action::kRun, {"-"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CommandLine line = parse(row.args);
    EXPECT_EQ(line.action, row.action);
    if (row.action != Action::kHelp) {
      EXPECT_EQ(line.files, row.files);
    }
    EXPECT_EQ(line.badOption, row.badOption);
  }
}

TEST(CommandLineTest, TheAnswersSayWhatTheyAre) {
  EXPECT_EQ(versionText(), "ternwick 0.1\n");
  EXPECT_NE(helpText().find("--help"), std::string::npos);
  EXPECT_NE(helpText().find("--version"), std::string::npos);
  EXPECT_NE(badOptionText("--bogus").find("--bogus"), std::string::npos);
  EXPECT_EQ(badOptionText("--bogus").find('\n'), badOptionText("--bogus").size() - 1);  // one line
}

}  // namespace
