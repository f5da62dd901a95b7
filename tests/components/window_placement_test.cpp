// Where the window opens: the designed place when the whole window fits there, otherwise moved
// just enough to lie within the screen's available area.
#include <gtest/gtest.h>

#include "components/window_placement.h"

TEST(WindowPlacement, MovesAWindowOnlyAsFarAsItsOverhang) {
  const QRect screen(0, 0, 1280, 1024);
  const QSize window(151, 227);
  const struct {
    const char* name;
    QRect available;
    QSize size;
    QPoint designed;
    QPoint expected;
  } cases[] = {
      {"fits where designed", screen, window, {341, 409}, {341, 409}},
      {"touches the bottom right corner exactly", screen, window, {1129, 797}, {1129, 797}},
      // QT_SCALE_FACTOR=2: the form's 341, 409 on a 640 x 512 logical screen.
      {"off the bottom", QRect(0, 0, 640, 512), window, {341, 409}, {341, 285}},
      {"off the right", QRect(0, 0, 400, 1024), window, {341, 409}, {249, 409}},
      {"off both", QRect(0, 0, 320, 240), window, {341, 409}, {169, 13}},
      {"off the top and left of a panel's area", QRect(0, 32, 1280, 992), window, {-20, 10}, {0, 32}},
      {"a second screen, off its bottom only", QRect(1280, 0, 800, 600), window, {1900, 500}, {1900, 373}},
      {"larger than the area: top-left stays reachable", QRect(0, 0, 100, 200), window, {341, 409}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint at = keepOnScreen(QRect(c.designed, c.size), c.available);
    EXPECT_EQ(at, c.expected) << at.x() << ", " << at.y();
  }
}
