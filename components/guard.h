#pragma once
// The one guard through which every handler of the window runs, and the error display behind it.
// Window thread only.
#include <exception>
#include <string>

// How an error is shown: modal, the answer to a press; or beside the window, for what the poll
// finds by itself while a take may run, so that the next click on Stop still stops it.
enum class ErrorDisplay { kModal, kBeside };

// Shows the error that `error` holds and swallows it: releases any mouse grab first, so the
// modal error display can take the mouse (a display beside the window leaves the mouse alone). Exception's family shows its message; memory running out
// says so; anything else shows "原因不明のｴﾗｰ" and leaves what it said on standard error. Nothing
// unwinds into Qt's event dispatch.
void handleException(std::exception_ptr error, ErrorDisplay display = ErrorDisplay::kModal) noexcept;

// Runs `handler`; whatever it raises ends in the error display and goes no further. The handler
// stops at the point of the error; what it did before stays done.
template <class Handler>
void guarded(Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    handleException(std::current_exception());
  }
}

// The error display: `message` with a full stop appended (always, even after one), captioned with
// the application title, a stop icon and one OK button, modal over the whole application. At most
// one is up at a time: an error that arrives while one is up (a timer tick goes on ticking under a
// modal box) is not stacked on it but shown after it closes, once, unless it says the same as the
// one up or one already waiting; so a failure reported only once (a stream lost mid-way) is never
// lost. kBeside shows it as showMessageBoxBeside does, and the one-at-a-time rule holds until it
// is answered.
void showError(const std::string& message, ErrorDisplay display = ErrorDisplay::kModal);

// The guard of the poll, whose handler runs by itself tick after tick: a failure that comes back
// on every tick (no device open) is shown once, and again only after a tick has succeeded in
// between, so the user is not buried under one box per tick. Shown beside the window: a tick's
// failure answers no press, and a box over a running take would catch the click meant for Stop.
class PollGuard {
 public:
  template <class Handler>
  void operator()(Handler&& handler) noexcept {
    try {
      handler();
      shown_ = false;
    } catch (...) {
      if (!shown_) handleException(std::current_exception(), ErrorDisplay::kBeside);
      shown_ = true;
    }
  }

 private:
  bool shown_ = false;  // the current run of failures has reached the user
};
