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
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  struct stat st;
  return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

void announceKeptAudio(const std::string& path, bool recovered) {
  if (!sessionBusAround()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const QString file = QString::fromStdString(path);
  const QFileInfo info(file);
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.ternwick.Ternwick"));
  notify << QStringLiteral("Ternwick") << 0u << QStringLiteral("ternwick")
         << QString::fromUtf8(recovered ? kRecoveredAudioSummary : kKeptAudioSummary)
         << QString::fromUtf8(kKeptAudioBody).arg(info.fileName(), info.absolutePath()) << QStringList() << hints << -1;
  bus.call(notify, QDBus::Block, 1500);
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
  bus.call(notify, QDBus::NoBlock);
}
