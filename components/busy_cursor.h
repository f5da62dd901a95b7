#pragma once
// The busy cursor over a long read, so a large file's open never leaves the window frozen
// without a word. Window thread only.
#include <QElapsedTimer>
#include <chrono>
#include <cstdint>

#include "media/files/wave_file.h"

// Shows Qt's wait cursor over every window once a read has gone on for `after`, until it ends.
// A short read, the usual one, shows nothing.
class BusyCursor : public ReadProgress {
 public:
  explicit BusyCursor(std::chrono::milliseconds after = std::chrono::milliseconds(500));
  ~BusyCursor() override;
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  void begin(uint64_t totalBytes) override;
  void advanced(uint64_t doneBytes) override;
  void end() override;

 private:
  std::chrono::milliseconds after_;
  QElapsedTimer clock_;
  bool shown_ = false;
};
