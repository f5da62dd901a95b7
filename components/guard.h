#pragma once
// The one guard through which every handler of the window runs, and the error display behind it.
// Window thread only.
#include <exception>
#include <string>

// Shows the error that `error` holds and swallows it: releases any mouse grab first, so the
// error display can take the mouse. Exception's family shows its message; memory running out
// says so; anything else shows "原因不明のｴﾗｰ" and leaves what it said on standard error. Nothing
// unwinds into Qt's event dispatch.
void handleException(std::exception_ptr error) noexcept;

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
// lost.
void showError(const std::string& message);

// The guard of the poll, whose handler runs by itself tick after tick: a failure that comes back
// on every tick (no device open) is shown once, and again only after a tick has succeeded in
// between, so the user is not buried under one box per tick.
class PollGuard {
 public:
  template <class Handler>
  void operator()(Handler&& handler) noexcept {
    try {
      handler();
      shown_ = false;
    } catch (...) {
      if (!shown_) handleException(std::current_exception());
      shown_ = true;
    }
  }

 private:
  bool shown_ = false;  // the current run of failures has reached the user
};
