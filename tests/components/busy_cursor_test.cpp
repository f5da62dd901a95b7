// BusyCursor on a real open: the wait cursor is up while a read that has run past the threshold
// goes on, and gone when the open returns; a read shorter than the threshold shows nothing.
#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/busy_cursor.h"
#include "media/device/media_player.h"
#include "media/sound/virtual_backend.h"

namespace {

// Notes the override cursor as each block comes in.
class WatchedBusyCursor : public BusyCursor {
 public:
  WatchedBusyCursor(std::chrono::milliseconds after, std::vector<std::optional<Qt::CursorShape>>* seen)
      : BusyCursor(after), seen_(seen) {}
  void advanced(uint64_t doneBytes) override {
    BusyCursor::advanced(doneBytes);
    const QCursor* cursor = QGuiApplication::overrideCursor();
    seen_->push_back(cursor ? std::optional(cursor->shape()) : std::nullopt);
  }

 private:
  std::vector<std::optional<Qt::CursorShape>>* seen_;
};

// A µ-law wave file of 1 Mi stereo frames: four blocks of decoding. An open reads nothing of a
// PCM file's samples (they are played from where they are), so only a decoded one takes long.
std::string fourMegabyteWave() {
  std::string path = "/tmp/ternwick-busy.XXXXXX";
  const int fd = ::mkstemp(path.data());
  ::close(fd);
  const uint32_t data = 2u << 20;
  std::vector<uint8_t> head;
  const auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) head.push_back(uint8_t(v >> (8 * i)));
  };
  for (char c : std::string("RIFF")) head.push_back(uint8_t(c));
  put(36 + data, 4);
  for (char c : std::string("WAVEfmt ")) head.push_back(uint8_t(c));
  put(16, 4), put(7, 2), put(2, 2), put(11025, 4), put(22050, 4), put(2, 2), put(8, 2);
  for (char c : std::string("data")) head.push_back(uint8_t(c));
  put(data, 4);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  const std::vector<char> samples(data, char(0xFF));
  out.write(samples.data(), std::streamsize(samples.size()));
  return path;
}

TEST(BusyCursor, ShowsTheWaitCursorOnlyPastItsThresholdAndTakesItAwayWhenTheOpenEnds) {
  const std::string path = fourMegabyteWave();
  const struct {
    std::chrono::milliseconds after;
    bool shown;
  } cases[] = {{std::chrono::milliseconds(0), true}, {std::chrono::hours(1), false}};
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(c.after.count());
    std::vector<std::optional<Qt::CursorShape>> seen;
    TMediaPlayer player(std::make_unique<VirtualBackend>());
    player.SetOpenProgress(std::make_unique<WatchedBusyCursor>(c.after, &seen));
    player.FileName = path;
    player.Open();
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& shape : seen) {
      EXPECT_EQ(shape, c.shown ? std::optional(Qt::WaitCursor) : std::nullopt);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  };
  for (const auto& c : cases) checkRow(c);
  std::remove(path.c_str());
}

}  // namespace
