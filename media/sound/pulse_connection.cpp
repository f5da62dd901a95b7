/*
 * Brings up one pulse context on a threaded mainloop and tells a listener how it fares. startLoop
 * has to succeed before begin, which takes the loop's api. begin only sends the connect request;
 * the rest arrives in callbacks: contextState asks for the server's kind, and serverInfo stores
 * it, which is what turns ready() true. Both callbacks finish with signal(), so a thread in
 * waitFor tests its condition again.
 */
#include "media/sound/pulse_connection.h"

#include <string_view>

#include "media/core/error_log.h"
#include "media/sound/pulse_format.h"

PulseConnection::~PulseConnection() {
  if (!loop_) return;
  {
    // The context goes under the lock, and the lock is let go before the loop is freed: freeing
    // joins the mainloop thread, which may itself need the lock to finish.
    const PulseLocked lock(loop_.get());
    drop();
  }
  loop_.reset();
}

const char* PulseConnection::serverName() const {
  switch (server_) {
    case PulseServer::kPulseAudio: return "pulseaudio";
    case PulseServer::kPipeWire: return "pipewire-pulse";
    case PulseServer::kUnknown: break;
  }
  return "pulse";
}

bool PulseConnection::startLoop(std::string* detail) {
  if (loop_) return true;
  loop_.reset(pa_threaded_mainloop_new());
  if (!loop_ || pa_threaded_mainloop_start(loop_.get()) < 0) {
    // A loop whose thread did not start is freed, so a non-null loop_ means a running thread and
    // the next call starts afresh.
    loop_.reset();
    *detail = ErrorDetail().backend("pulse").call("pa_threaded_mainloop_start").str();
    return false;
  }
  return true;
}

DeviceError PulseConnection::begin(PulseConnectionListener* listener, std::string* detail) {
  // Replaced even when the connection is kept. If it is already ready, connectionReady is not
  // called again, so the caller has to look at ready() itself.
  listener_ = listener;
  if (context_ && (ready() || connecting())) return DeviceError::kNone;
  drop();
  const PulseProplist props(pa_proplist_new());
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, "Ternwick");
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, "ternwick");
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ICON_NAME, "ternwick");
  context_.reset(pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_.get()), "Ternwick", props.get()));
  if (!context_) {
    *detail = ErrorDetail().backend("pulse").call("pa_context_new").str();
    return DeviceError::kNoSoundServer;
  }
  pa_context_set_state_callback(context_.get(), &PulseConnection::contextState, this);
  if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    // Read before drop(), since the code is kept in the context.
    const int error = this->error();
    *detail = ErrorDetail().backend("pulse").call("pa_context_connect").code(pulseResultCode(error)).text(pa_strerror(error)).str();
    drop();
    return DeviceError::kNoSoundServer;
  }
  return DeviceError::kNone;
}

void PulseConnection::drop() {
  context_.reset();
  server_ = PulseServer::kUnknown;
}

bool PulseConnection::connecting() const {
  // Also true while the context is READY but the server's kind is still unknown. Needs a context,
  // which begin tests first.
  return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())) && !ready();
}

void PulseConnection::askServerKind() {
  // Asked once per connection, one round trip before the connection counts as ready: a stream's
  // buffer is chosen by the server's kind. A question that cannot be sent is answered as by
  // PulseAudio.
  const PulseOperation op(pa_context_get_server_info(context_.get(), &PulseConnection::serverInfo, this));
  // Null info takes the same path as a nameless server, so ready() still comes true.
  if (!op) serverInfo(context_.get(), nullptr, this);
}

pa_time_event* PulseConnection::alarmAfter(std::chrono::milliseconds delay, void (*ring)(void*), void* user) {
  if (!context_) return nullptr;
  struct Call {
    void (*ring)(void*);
    void* user;
  };
  // The event holds its own copy of what to call; freed with the event.
  auto* call = new Call{ring, user};
  // The time is absolute, in microseconds: a delay of 3000 ms is now plus 3,000,000.
  pa_time_event* event = pa_context_rttime_new(
      context_.get(), pa_rtclock_now() + static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* c = static_cast<Call*>(data);
        c->ring(c->user);
      },
      call);
  if (!event) {
    // Without an event no destroy callback will run, so the copy is freed here.
    delete call;
    return nullptr;
  }
  pa_threaded_mainloop_get_api(loop_.get())->time_set_destroy(event, [](pa_mainloop_api*, pa_time_event*, void* data) {
    delete static_cast<Call*>(data);
  });
  return event;
}

void PulseConnection::cancelAlarm(pa_time_event* event) const {
  if (event) pa_threaded_mainloop_get_api(loop_.get())->time_free(event);
}

// The event points at the caller's Alarm, on the stack in waitFor, so it must be freed before that
// Alarm goes out of scope.
pa_time_event* PulseConnection::setAlarm(Alarm* alarm, std::chrono::milliseconds timeout) {
  if (!context_) return nullptr;
  return pa_context_rttime_new(
      context_.get(), pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* a = static_cast<Alarm*>(user);
        a->rang = true;
        pa_threaded_mainloop_signal(a->loop, 0);
      },
      alarm);
}

void PulseConnection::contextState(pa_context* context, void* user) {
  auto* self = static_cast<PulseConnection*>(user);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) {
    self->askServerKind();  // the listener hears of the connection with the answer
  } else if (!PA_CONTEXT_IS_GOOD(state) && self->listener_) {
    self->listener_->connectionLost(pa_context_errno(context));
  }
  self->signal();
}

void PulseConnection::serverInfo(pa_context*, const pa_server_info* info, void* user) {
  auto* self = static_cast<PulseConnection*>(user);
  // PipeWire's pulse server names itself "PulseAudio (on PipeWire 0.3.65)"; PulseAudio says
  // "pulseaudio".
  self->server_ = info && info->server_name && std::string_view(info->server_name).find("PipeWire") != std::string_view::npos
                      ? PulseServer::kPipeWire
                      : PulseServer::kPulseAudio;
  // server_ has to be set by now, because ready() tests it.
  if (self->listener_ && self->ready()) self->listener_->connectionReady();
  self->signal();
}
