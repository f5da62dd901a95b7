#pragma once
// Desktop notifications (org.freedesktop.Notifications over the session bus), for what a user who
// started the program from the desktop's menu would otherwise never see: its standard error.
// Window thread only.
#include <string>

class QString;

// Says in a notification where audio that was never saved has been kept (`recovered`: made from a
// recording an earlier run left behind). Without a session bus or a notification service it does
// nothing: standard error has told it already. Waits for the service's answer (a second and a half
// at most), so that a notice sent as the program ends still reaches it.
void announceKeptAudio(const std::string& path, bool recovered);

// Says `summary` and `body` in a notification, and does not wait for the service: a notice in the
// middle of a session (a silent recording) must not hold the window up. Without a session bus or
// a notification service it does nothing; the caller has told standard error.
void notifyDesktop(const QString& summary, const QString& body);
// Says `text` (a device change under a take or a playback) in a notification, without waiting for
// the service's answer; nothing without a session bus or a notification service.
void announceDeviceChange(const std::string& text);
