#include "media/sound/pulse_connection.h"

#include <string_view>

#include "media/core/error_log.h"
#include "media/sound/pulse_format.h"

PulseConnection::~PulseConnection() {
  if (!loop_) return;
  {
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
    loop_.reset();
    *detail = ErrorDetail().backend("pulse").call("pa_threaded_mainloop_start").str();
    return false;
  }
  return true;
}

DeviceError PulseConnection::connect(void (*onLost)(void*, int), void* user, std::string* detail) {
  if (!startLoop(detail)) return DeviceError::kNoSoundServer;
  const PulseLocked lock(loop_.get());
  if (ready()) return DeviceError::kNone;
  drop();
  onLost_ = onLost;
  lostUser_ = user;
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
  int error = 0;
  if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error = this->error();
  } else if (!waitFor([&] { return !connecting(); }, kServerTimeout)) {
    error = PA_ERR_TIMEOUT;
  } else if (!ready()) {
    error = this->error();
  }
  if (error != 0) {
    *detail = ErrorDetail().backend("pulse").call("pa_context_connect").code(pulseResultCode(error)).text(pa_strerror(error)).str();
    drop();
    return DeviceError::kNoSoundServer;
  }
  askServerKind();
  return DeviceError::kNone;
}

void PulseConnection::drop() {
  context_.reset();
  server_ = PulseServer::kUnknown;
}

bool PulseConnection::connecting() const {
  const pa_context_state_t state = pa_context_get_state(context_.get());
  return PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY;
}

void PulseConnection::askServerKind() {
  // Asked once per connection; what the rest of the backend does differently by server is
  // decided from this.
  const PulseOperation op(pa_context_get_server_info(context_.get(), &PulseConnection::serverInfo, this));
  if (!op) return;
  waitFor([&] { return pa_operation_get_state(op.get()) != PA_OPERATION_RUNNING; }, kServerTimeout);
  pa_operation_cancel(op.get());
}

pa_time_event* PulseConnection::setAlarm(Alarm* alarm, std::chrono::milliseconds timeout) {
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
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && self->onLost_) {
    self->onLost_(self->lostUser_, pa_context_errno(context));
  }
  self->signal();
}

void PulseConnection::serverInfo(pa_context*, const pa_server_info* info, void* user) {
  auto* self = static_cast<PulseConnection*>(user);
  // PipeWire's pulse server names itself "PulseAudio (on PipeWire 0.3.65)"; PulseAudio says
  // "pulseaudio".
  if (info && info->server_name) {
    self->server_ = std::string_view(info->server_name).find("PipeWire") != std::string_view::npos
                        ? PulseServer::kPipeWire
                        : PulseServer::kPulseAudio;
  }
  self->signal();
}
