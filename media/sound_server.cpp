/*
 * Opens a short-lived connection to the pulse server, asks for its server info and sorts the
 * answer by the name in it. The mainloop runs on the calling thread, so callbacks fire only inside
 * turn(). One deadline, fixed at the start, covers both the connecting and the question. Each
 * failure or timeout on the way ends as kNotReached.
 */
#include "media/sound_server.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

struct MainloopDeleter {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

using Clock = std::chrono::steady_clock;

// One turn of the loop that waits no later than the deadline; false once it has passed or the
// loop failed.
bool turn(pa_mainloop* loop, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  // Must come before the prepare call: a negative timeout there means waiting without limit. A
  // remainder under one microsecond truncates to 0 and counts as passed.
  if (left.count() <= 0) return false;
  if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
  if (pa_mainloop_poll(loop) < 0) return false;
  return pa_mainloop_dispatch(loop) >= 0;
}

}  // namespace

SoundServerKind askSoundServerKind(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
  if (!loop) return SoundServerKind::kNotReached;
  pa_context* rawContext = pa_context_new(pa_mainloop_get_api(loop.get()), "Ternwick");
  if (!rawContext) return SoundServerKind::kNotReached;
  if (pa_context_connect(rawContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    pa_context_unref(rawContext);
    return SoundServerKind::kNotReached;
  }
  // Declared after the loop so that it is destroyed first; the context still uses the loop's API
  // while it disconnects.
  const std::unique_ptr<pa_context, ContextDeleter> context(rawContext);

  // Connecting is asynchronous: the state advances only as turns dispatch events.
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state) || !turn(loop.get(), deadline)) return SoundServerKind::kNotReached;
  }

  struct Answer {
    bool done = false;
    std::string name;
  } answer;
  pa_operation* operation = pa_context_get_server_info(
      context.get(),
      [](pa_context*, const pa_server_info* info, void* user) {
        auto* a = static_cast<Answer*>(user);
        if (info && info->server_name) a->name = info->server_name;
        a->done = true;
      },
      &answer);
  if (!operation) return SoundServerKind::kNotReached;
  while (!answer.done && turn(loop.get(), deadline)) {
  }
  // After a timeout the callback could still be pending with a pointer to the local `answer`;
  // cancelling makes sure it is not called later.
  pa_operation_cancel(operation);
  pa_operation_unref(operation);
  if (!answer.done) return SoundServerKind::kNotReached;
  // PipeWire's pulse server names itself "PulseAudio (on PipeWire 0.3.65)"; PulseAudio says
  // "pulseaudio".
  return std::string_view(answer.name).find("PipeWire") != std::string_view::npos ? SoundServerKind::kPipeWire
                                                                                   : SoundServerKind::kPulseAudio;
}
