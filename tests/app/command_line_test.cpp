// The command line: which arguments are files, which are the two questions, which are refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/texts.h"

namespace {

using Action = CommandLine::Action;

// One command line without the program's name, and what parsing it must give; badOption is empty
// where no option is refused.
struct Row {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::vector<std::string> files;
  std::string badOption;
};

// Puts a program name in front, as main would receive it. `args` is taken by value because argv
// needs writable characters; they die with this call, so a result that pointed into them would
// dangle. No null pointer ends argv here: the count alone bounds it.
CommandLine parse(std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("ternwick")};
  for (std::string& arg : args) argv.push_back(arg.data());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLineTest, EachArgumentIsAFileAQuestionOrRefused) {
  // A refused option does not end the collecting of files: "--bogus", "a.wav" still lists a.wav.
  // The "--" itself is not listed, and after it even "--help" is a file.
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
    // With help asked for, the files are left open: a.wav before --help may be listed or not.
    if (row.action != Action::kHelp) {
      EXPECT_EQ(line.files, row.files);
    }
    // Checked for help too, so a --help must leave this empty even when --bogus came before it.
    EXPECT_EQ(line.badOption, row.badOption);
  }
}

// --format names the empty element's format: every kind the device records, at the edges of its
// rates and channels; any other value is refused with the reason, which names the bad part.
TEST(CommandLineTest, FormatNamesTheStartFormatOrIsRefusedWithItsReason) {
  // The option's order is rate, bits, channels, but WaveFormat's is rate, channels, bits, float:
  // "44100,16,2" becomes {44100, 2, 16, false}. A row with nullopt expects a refusal.
  // "-44100,16,2" must still be read as the option's value despite its dash, since the reason has
  // to quote 「-44100」.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::optional<WaveFormat> format;
    std::string named;  // for a refusal: what the reason quotes
  } rows[] = {
      {"CD quality", {"--format", "44100,16,2"}, WaveFormat{44100, 2, 16, false}, ""},
      {"with =", {"--format=96000,24,1"}, WaveFormat{96000, 1, 24, false}, ""},
      {"32-bit integers", {"--format", "48000,32,8"}, WaveFormat{48000, 8, 32, false}, ""},
      {"32-bit floats", {"--format", "48000,32f,2"}, WaveFormat{48000, 2, 32, true}, ""},
      {"64-bit floats at the fastest rate", {"--format", "384000,64f,2"}, WaveFormat{384000, 2, 64, true}, ""},
      {"8-bit mono at the slowest rate", {"--format", "1000,8,1"}, WaveFormat{1000, 1, 8, false}, ""},
      {"no value", {"--format"}, std::nullopt, "44100,16,2"},
      {"two parts", {"--format", "44100,16"}, std::nullopt, "44100,16,2"},
      {"four parts", {"--format", "44100,16,2,1"}, std::nullopt, "44100,16,2"},
      {"a rate too slow", {"--format", "999,16,2"}, std::nullopt, "「999」"},
      {"a rate too fast", {"--format", "384001,16,2"}, std::nullopt, "「384001」"},
      {"a rate that is no number", {"--format", "44.1k,16,2"}, std::nullopt, "「44.1k」"},
      {"a negative rate", {"--format", "-44100,16,2"}, std::nullopt, "「-44100」"},
      {"bits the device does not record", {"--format", "44100,12,2"}, std::nullopt, "「12」"},
      {"16-bit floats", {"--format", "44100,16f,2"}, std::nullopt, "「16f」"},
      {"no channels", {"--format", "44100,16,0"}, std::nullopt, "「0」"},
      {"too many channels", {"--format", "44100,16,9"}, std::nullopt, "「9」"},
      {"with a file", {"--format", "44100,16,2", "take.wav"}, std::nullopt, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CommandLine line = parse(row.args);
    // An accepted row ends here; `named` matters only to refusals.
    if (row.format) {
      EXPECT_EQ(line.action, Action::kRun);
      EXPECT_EQ(line.startFormat, row.format);
      continue;
    }
    EXPECT_EQ(line.action, Action::kBadOption);
    // Searching back from position 0 can match only at the start, so this asks for a prefix and
    // leaves open whether the value follows it.
    EXPECT_EQ(line.badOption.rfind("--format", 0), 0u) << line.badOption;
    EXPECT_FALSE(line.badReason.empty());
    // The quoted parts keep their brackets, so 「0」 cannot be met by the zeros of 44100. A value
    // with the wrong number of parts has no single bad one, and its reason must show the example
    // 44100,16,2. The row with a file names nothing, and an empty string is found in any reason,
    // so only the check above tests it.
    EXPECT_NE(line.badReason.find(row.named), std::string::npos) << line.badReason;
    const std::string text = badOptionText(line.badOption, line.badReason);
    EXPECT_NE(text.find(line.badReason), std::string::npos);
    // The first line break must be the last character: a break inside the text or a missing one at
    // its end both fail.
    EXPECT_EQ(text.find('\n'), text.size() - 1);  // one line
  }
  EXPECT_NE(helpText().find("--format"), std::string::npos);
}

TEST(CommandLineTest, TheAnswersSayWhatTheyAre) {
  // The whole answer is compared, line break included, so a new version number has to be changed
  // here as well.
  EXPECT_EQ(versionText(), "ternwick 0.1\n");
  EXPECT_NE(helpText().find("--help"), std::string::npos);
  EXPECT_NE(helpText().find("--version"), std::string::npos);
  EXPECT_NE(badOptionText("--bogus").find("--bogus"), std::string::npos);
  // The same line-break rule for a refusal given without a reason.
  EXPECT_EQ(badOptionText("--bogus").find('\n'), badOptionText("--bogus").size() - 1);  // one line
}

}  // namespace
