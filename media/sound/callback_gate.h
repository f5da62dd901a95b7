#pragma once
// What lets a backend's stop() promise that no callback runs once it returns, without a lock in
// the callback: the callback enters the gate for each block and leaves it after; closing the gate
// turns every later callback away and waits for the one inside, if any. The sound library's own
// stop is not relied on for this. The real backend keeps its callbacks out with its mainloop's lock
// instead; the virtual one uses this.
#include <atomic>
#include <thread>

class CallbackGate {
 public:
  // Window thread only, before the stream starts.
  void open() { closed_.store(false, std::memory_order_seq_cst); }

  // Audio thread; wait-free. True when the callback may touch the engine; leave() must follow.
  bool enter() {
    // Counted in before looking at the gate, so close() either sees this callback or it sees
    // the gate closed (both are sequentially consistent).
    active_.fetch_add(1, std::memory_order_seq_cst);
    if (!closed_.load(std::memory_order_seq_cst)) return true;
    leave();
    return false;
  }
  // Audio thread; wait-free.
  void leave() { active_.fetch_sub(1, std::memory_order_release); }

  // Window thread only. When it returns, no callback is inside and none will enter until open().
  // It waits at most for one block of the engine, which never blocks.
  void close() {
    closed_.store(true, std::memory_order_seq_cst);
    while (active_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }

  // Audio thread: enter() and leave() around one block.
  class Pass {
   public:
    explicit Pass(CallbackGate& gate) : gate_(gate), inside_(gate.enter()) {}
    ~Pass() {
      if (inside_) gate_.leave();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    explicit operator bool() const { return inside_; }

   private:
    CallbackGate& gate_;
    bool inside_;
  };

 private:
  std::atomic<bool> closed_{true};
  std::atomic<int> active_{0};
};
