/*
 * Turns argv into a CommandLine and builds the messages for arguments or displays the program
 * cannot use. parseCommandLine walks the arguments once, handing --format values to
 * parseStartFormat and recording the first refusal through refuse. The rest deals with reaching a
 * display: holdDisplayComplaints installs a message handler before the application object is
 * built, and releaseDisplayComplaints removes it and replays what was held. Those two share
 * file-level state, so they are called as a pair, in that order.
 */
#include "app/command_line.h"

#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/texts.h"
#include "media/core/error_log.h"
// The limits on rates and channels every opened wave file keeps to; the empty element keeps to them too.
#include "media/files/wave_chunks.h"

#ifndef TERNWICK_VERSION
#define TERNWICK_VERSION "unknown"
#endif

namespace {

// A whole decimal number in [low, high], or nothing.
std::optional<uint32_t> numberIn(const std::string& text, uint32_t low, uint32_t high) {
  // Nine digits at most, so the value (up to 999999999) fits uint32_t and stoul cannot throw. The
  // digit check also turns away signs and blanks, which stoul itself would accept.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return {};
  const uint32_t value = uint32_t(std::stoul(text));
  if (value < low || value > high) return {};
  return value;
}

// The first argument that is no option of ours, or an option of ours given a bad value.
void refuse(CommandLine& line, const std::string& option, const std::string& reason = "") {
  // The first refusal stands: once the action has left kRun, later ones are dropped.
  if (line.action != CommandLine::Action::kRun) return;
  line.action = CommandLine::Action::kBadOption;
  line.badOption = option;
  line.badReason = reason;
}

// --format's value: "--format=V" or "--format V". `i` moves past a value taken from the next argument.
void takeFormat(CommandLine& line, const std::string& arg, int argc, char** argv, int& i) {
  std::string value;
  // Longer than the bare option means "--format=V", and the + 1 skips the "=". "--format=" and a
  // final "--format" both leave the value empty, which is refused for its shape.
  if (arg.size() > std::strlen(kFormatOption)) {
    value = arg.substr(std::strlen(kFormatOption) + 1);
  } else if (i + 1 < argc) {
    value = argv[++i];
  }
  std::string reason;
  line.startFormat = parseStartFormat(value, &reason);
  if (!line.startFormat) refuse(line, std::string(kFormatOption) + " " + value, reason);
}

bool isFormatOption(const std::string& arg) {
  return arg == kFormatOption || arg.rfind(std::string(kFormatOption) + "=", 0) == 0;
}

}  // namespace

std::optional<WaveFormat> parseStartFormat(const std::string& text, std::string* reason) {
  const size_t first = text.find(',');
  const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
  if (second == std::string::npos || text.find(',', second + 1) != std::string::npos) {
    *reason = formatShapeText();
    return {};
  }
  // Exactly two commas remain possible here. For "44100,16,2" they are at 5 and 8, giving "44100",
  // "16" and "2".
  const std::string rateText = text.substr(0, first);
  const std::string bitsText = text.substr(first + 1, second - first - 1);
  const std::string channelsText = text.substr(second + 1);
  WaveFormat format;
  const std::optional<uint32_t> rate = numberIn(rateText, kMinRate, kMaxRate);
  if (!rate) {
    *reason = formatRateText(rateText, kMinRate, kMaxRate);
    return {};
  }
  format.rate = *rate;
  // Matched as whole strings, so "32" and "32f" stay distinct and "016" is refused.
  const struct {
    const char* text;
    uint16_t bits;
    bool isFloat;
  } kinds[] = {{"8", 8, false}, {"16", 16, false}, {"24", 24, false}, {"32", 32, false}, {"32f", 32, true}, {"64f", 64, true}};
  const auto kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return bitsText == k.text; });
  if (kind == std::end(kinds)) {
    *reason = formatBitsText(bitsText);
    return {};
  }
  format.bits = kind->bits;
  format.isFloat = kind->isFloat;
  const std::optional<uint32_t> channels = numberIn(channelsText, 1, kMaxChannels);
  if (!channels) {
    *reason = formatChannelsText(channelsText, kMaxChannels);
    return {};
  }
  // The cast loses nothing, since numberIn has capped the value at kMaxChannels.
  format.channels = uint16_t(*channels);
  return format;
}

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      // Returning a fresh CommandLine drops any files or refusal gathered so far, so a bad option
      // earlier on the line does not hide the answer.
      return {CommandLine::Action::kHelp, {}, {}, {}, {}};
    } else if (options && arg == "--version") {
      return {CommandLine::Action::kVersion, {}, {}, {}, {}};
    } else if (options && isFormatOption(arg)) {
      takeFormat(line, arg, argc, argv, i);
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short to count as an option and is taken as a file name.
      refuse(line, arg);
    } else {
      line.files.push_back(arg);
    }
  }
  // Checked after the loop because the file may stand before or after --format.
  if (line.startFormat && !line.files.empty()) refuse(line, kFormatOption, formatWithFileText());
  return line;
}

std::string versionText() { return std::string("ternwick ") + TERNWICK_VERSION + "\n"; }

std::string badOptionText(const std::string& option, const std::string& reason) {
  return errorLogLine(std::chrono::system_clock::now(),
                      reason.empty() ? unknownOptionText(option) : badOptionValueText(option, reason), "") + "\n";
}

bool displayNamed() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    // A variable set to an empty string counts as not set.
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  }
  return false;
}

std::string noDisplayText() {
  const auto now = std::chrono::system_clock::now();
  // Reached both from main, before Qt starts, and from holdingHandler, after Qt has given up, so
  // the case is decided afresh here.
  if (!displayNamed()) {
    return errorLogLine(now, noDisplayNamedText(), "") + "\n";
  }
  ErrorDetail where;
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    const QByteArray value = qgetenv(name);
    if (!value.isEmpty()) where.more(std::string(name) + "=" + value.toStdString());
  }
  return errorLogLine(now, displayUnreachableText(), where.str()) + "\n";
}

namespace {

QtMessageHandler previousHandler = nullptr;
// Owns copies of the strings, because the context's pointers need not outlive the handler call.
struct HeldMessage {
  QtMsgType type;
  QString category;
  QString text;
};
QList<HeldMessage>* held = nullptr;

void holdingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const std::string line = noDisplayText();
    // Written directly and followed by _exit, so the process ends before Qt can abort and without
    // running exit handlers.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(1);
  }
  held->append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

}  // namespace

void holdDisplayComplaints() {
  // The list must exist before the handler is installed, which appends to it without a null check.
  held = new QList<HeldMessage>;
  previousHandler = qInstallMessageHandler(holdingHandler);
}

void releaseDisplayComplaints() {
  // The earlier handler goes back first; otherwise the replay below would append to the list it is
  // walking.
  qInstallMessageHandler(previousHandler);
  if (!held) return;
  for (const HeldMessage& message : *held) {
    // Named so that it outlives the context, which keeps just a pointer to its characters.
    const QByteArray category = message.category.toUtf8();
    QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
    qt_message_output(message.type, context, message.text);
  }
  delete held;
  held = nullptr;
}
