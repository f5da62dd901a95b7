/*
 * Sends desktop notifications over the session bus. Each announcing function first looks for a bus
 * in the environment, only then lets Qt connect, and returns quietly if either step fails. Two of
 * them share one message builder, while the device change assembles the same argument list itself
 * under a fixed summary. Only the kept-audio notice blocks for an answer.
 */
#include "components/desktop_notice.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "components/texts.h"

namespace {

// Only a bus that is there: asked for a session bus it cannot find, libdbus may start one of its
// own through X11 autolaunch, a daemon that would outlive the program.
bool sessionBusAround() {
  // A set variable is enough here; whether its address works shows in the callers' isConnected
  // checks.
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  struct stat st;
  // The empty test comes first, since an unset directory would otherwise make the path "/bus".
  return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The Notify call, from the program's desktop entry so the desktop shows its icon.
QDBusMessage notifyCall(const QString& summary, const QString& body) {
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.ternwick.Ternwick"));
  // Order and types form the call's D-Bus signature: 0u must stay unsigned and replaces no earlier
  // notice, and -1 leaves the expiry to the service.
  notify << QStringLiteral("Ternwick") << 0u << QStringLiteral("ternwick") << summary << body << QStringList()
         << hints << -1;
  return notify;
}

}  // namespace

void announceKeptAudio(const std::string& path, bool recovered) {
  if (!sessionBusAround()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const QFileInfo info(QString::fromStdString(path));
  // One arg call fills both places in a single pass, so a "%2" within a file name stays as it is.
  bus.call(notifyCall(QString::fromUtf8(recovered ? kRecoveredAudioSummary : kKeptAudioSummary),
                      QString::fromUtf8(kKeptAudioBody).arg(info.fileName(), info.absolutePath())),
           QDBus::Block, 1500);
}

void notifyDesktop(const QString& summary, const QString& body) {
  if (!sessionBusAround()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) bus.send(notifyCall(summary, body));
}

void announceDeviceChange(const std::string& text) {
  if (!sessionBusAround()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.ternwick.Ternwick"));
  notify << QStringLiteral("Ternwick") << 0u << QStringLiteral("ternwick") << QStringLiteral("Ternwick")
         << QString::fromStdString(text) << QStringList() << hints << -1;
  // NoBlock returns at once, with no reply to read.
  bus.call(notify, QDBus::NoBlock);
}
