#pragma once
// Owners for the pulse library's handles, so that no path through the backend forgets a release,
// and the mainloop's lock for one scope. Included only by the pulse backend's own sources.
#include <pulse/pulseaudio.h>

#include <memory>

struct PulseMainloopFree {
  // Stops the loop's thread first (the library's free does), then frees it.
  void operator()(pa_threaded_mainloop* loop) const { pa_threaded_mainloop_free(loop); }
};
struct PulseOperationUnref {
  void operator()(pa_operation* op) const { pa_operation_unref(op); }
};
struct PulseProplistFree {
  void operator()(pa_proplist* props) const { pa_proplist_free(props); }
};
// Lock held. Leaves the server and lets go: no callback of ours runs on the handle after this.
struct PulseContextDrop {
  void operator()(pa_context* context) const {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct PulseStreamDrop {
  void operator()(pa_stream* stream) const {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
};

using PulseMainloop = std::unique_ptr<pa_threaded_mainloop, PulseMainloopFree>;
using PulseOperation = std::unique_ptr<pa_operation, PulseOperationUnref>;
using PulseProplist = std::unique_ptr<pa_proplist, PulseProplistFree>;
// Both released under the mainloop's lock.
using PulseContext = std::unique_ptr<pa_context, PulseContextDrop>;
using PulseStream = std::unique_ptr<pa_stream, PulseStreamDrop>;

// The mainloop's lock for one scope. Every call into the context or a stream holds it; the
// callbacks run with it held, so holding it also keeps every callback out.
class PulseLocked {
 public:
  explicit PulseLocked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~PulseLocked() { pa_threaded_mainloop_unlock(loop_); }
  PulseLocked(const PulseLocked&) = delete;
  PulseLocked& operator=(const PulseLocked&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};
