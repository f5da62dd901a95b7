#pragma once
// The one way a test waits for something to happen: check, pause, check again, until it holds or
// the time is up. Plain C++; the window's tests pass runEventsFor (widget_probe.h) as the pause so
// the event loop runs meanwhile.
#include <chrono>
#include <functional>
#include <thread>

inline void sleepFor(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

// True as soon as `done` holds; false when it still does not after `timeout`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                      const std::function<void(std::chrono::milliseconds)>& pause = sleepFor) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pause(std::chrono::milliseconds(10));
  }
  return true;
}
