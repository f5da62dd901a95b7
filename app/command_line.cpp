#include "app/command_line.h"

#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/texts.h"
#include "media/core/error_log.h"

#ifndef TERNWICK_VERSION
#define TERNWICK_VERSION "unknown"
#endif

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      return {CommandLine::Action::kHelp, {}, {}};
    } else if (options && arg == "--version") {
      return {CommandLine::Action::kVersion, {}, {}};
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      if (line.action == CommandLine::Action::kRun) {
        line.action = CommandLine::Action::kBadOption;
        line.badOption = arg;
      }
    } else {
      line.files.push_back(arg);
    }
  }
  return line;
}

std::string versionText() { return std::string("ternwick ") + TERNWICK_VERSION + "\n"; }

std::string badOptionText(const std::string& option) {
  return errorLogLine(std::chrono::system_clock::now(),
                      unknownOptionText(option), "") + "\n";
}

bool displayNamed() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  }
  return false;
}

std::string noDisplayText() {
  const auto now = std::chrono::system_clock::now();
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
struct HeldMessage {
  QtMsgType type;
  QString category;
  QString text;
};
QList<HeldMessage>* held = nullptr;

void holdingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const std::string line = noDisplayText();
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(1);
  }
  held->append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

}  // namespace

void holdDisplayComplaints() {
  held = new QList<HeldMessage>;
  previousHandler = qInstallMessageHandler(holdingHandler);
}

void releaseDisplayComplaints() {
  qInstallMessageHandler(previousHandler);
  if (!held) return;
  for (const HeldMessage& message : *held) {
    const QByteArray category = message.category.toUtf8();
    QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
    qt_message_output(message.type, context, message.text);
  }
  delete held;
  held = nullptr;
}
