#pragma once
// The pulse backend's one connection to the sound server: the mainloop thread and the context.
// Made at the first record or play, and made again only after the server went away since. It
// knows which server answered, told once here, for the rest of the backend to ask.
#include <chrono>
#include <string>

#include "media/core/device_error.h"
#include "media/sound/pulse_handles.h"

// Which server speaks the pulse protocol to us: decided once per connection, from the name it
// gives; kUnknown until it has answered. A server that gives no name is taken for PulseAudio.
enum class PulseServer { kUnknown, kPulseAudio, kPipeWire };

// What the connection tells the stream side; mainloop thread, lock held.
class PulseConnectionListener {
 public:
  virtual ~PulseConnectionListener() = default;
  virtual void connectionReady() = 0;
  // The context failed or was terminated: `error` is the library's code.
  virtual void connectionLost(int error) = 0;
};

class PulseConnection {
 public:
  PulseConnection() = default;
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Window thread, lock not held. The mainloop thread, started once; false with the facts in
  // `detail` when it cannot start.
  bool startLoop(std::string* detail);
  // Lock held. Starts connecting when there is no context that is ready or on its way, and
  // returns without waiting: `listener` hears, on the mainloop thread with the lock held, when
  // the context is ready (and the server has said what it is) and when it goes bad (a connection that failed included). kNoSoundServer
  // with the facts in `detail` when the library refuses at once.
  DeviceError begin(PulseConnectionListener* listener, std::string* detail);
  // Lock held. Leaves the server; the next connect makes a new connection.
  void drop();

  // Any thread; null before the first connect.
  pa_threaded_mainloop* loop() const { return loop_.get(); }
  // Lock held.
  pa_context* context() const { return context_.get(); }
  // Ready: connected, and the server has said what it is (a stream's buffer depends on it).
  bool ready() const {
    return context_ && pa_context_get_state(context_.get()) == PA_CONTEXT_READY && server_ != PulseServer::kUnknown;
  }
  bool connecting() const;
  int error() const { return pa_context_errno(context_.get()); }
  // Window thread or lock held.
  PulseServer server() const { return server_; }
  // The server's name in the technical detail: "pulse" until it has answered.
  const char* serverName() const;

  // Lock held. An alarm on the mainloop: `ring(user)` runs there, lock held, after `delay`.
  // Null without a context. Freed with cancelAlarm, before or after it rang.
  pa_time_event* alarmAfter(std::chrono::milliseconds delay, void (*ring)(void*), void* user);
  void cancelAlarm(pa_time_event* event) const;

  // Lock held. Waits until `done()`, or at most `timeout`; false when the time ran out.
  template <class Done>
  bool waitFor(Done done, std::chrono::milliseconds timeout) {
    if (done()) return true;
    Alarm alarm{loop_.get()};
    pa_time_event* event = setAlarm(&alarm, timeout);
    if (!event) return false;  // no context to time the wait by: nothing to wait for either
    while (!done() && !alarm.rang) pa_threaded_mainloop_wait(loop_.get());
    if (event) pa_threaded_mainloop_get_api(loop_.get())->time_free(event);
    return done();
  }
  // Mainloop thread, lock held: wakes whoever waits in waitFor to look again.
  void signal() const { pa_threaded_mainloop_signal(loop_.get(), 0); }

  // A server that is up answers within this on a loaded machine; one that does not is no server
  // to speak of, and the window does not wait longer for it.
  static constexpr std::chrono::milliseconds kServerTimeout{3000};

 private:
  struct Alarm {
    pa_threaded_mainloop* loop;
    bool rang = false;
  };
  pa_time_event* setAlarm(Alarm* alarm, std::chrono::milliseconds timeout);
  void askServerKind();
  static void contextState(pa_context* context, void* user);
  static void serverInfo(pa_context*, const pa_server_info* info, void* user);

  PulseMainloop loop_;
  PulseContext context_;  // dropped before the loop: declared after it
  PulseServer server_ = PulseServer::kUnknown;
  PulseConnectionListener* listener_ = nullptr;
};
