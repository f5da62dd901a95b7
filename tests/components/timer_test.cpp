// TTimer: when the ticks come, and what a change of interval or of the enabled state does to them.
// Only lower bounds are strict; upper bounds leave a slow machine half an interval or more.
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "components/timer.h"
#include "media/core/exception.h"
#include "tests/support/wait_until.h"
#include "tests/support/widget_probe.h"

namespace {

// Milliseconds since `clock` started at each tick.
struct TickLog {
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  void attach(TTimer& timer) {
    timer.OnTimer = [this] { ticks.push_back(clock.elapsed()); };
  }
};

}  // namespace

TEST(TTimer, FirstTickComesOnceTheLoopRunsAfterTheDefaultInterval) {
  TickLog log;
  log.clock.start();
  TTimer timer(nullptr);
  log.attach(timer);
  EXPECT_EQ(timer.Interval(), 100);
  EXPECT_TRUE(timer.Enabled());
  // Busy without an event loop: no tick may come in between.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(log.ticks.empty());
  EXPECT_TRUE(waitUntil([&] { return !log.ticks.empty(); }, std::chrono::milliseconds(2000), runEventsFor));
  ASSERT_FALSE(log.ticks.empty());
  EXPECT_GE(log.ticks.front(), 100);
}

struct IntervalChange {
  const char* name;
  int newInterval;
  bool restarts;  // the period starts again at the assignment
};

class TTimerChange : public ::testing::TestWithParam<IntervalChange> {};

// The timer runs at 1000 ms; 600 ms in, the interval is assigned.
TEST_P(TTimerChange, SameValueKeepsThePeriodAndANewOneRestartsIt) {
  const IntervalChange& c = GetParam();
  TTimer timer(nullptr);
  timer.SetInterval(1000);
  TickLog log;
  log.clock.start();
  log.attach(timer);
  QTest::qWait(600);
  ASSERT_TRUE(log.ticks.empty());
  const qint64 changedAt = log.clock.elapsed();
  timer.SetInterval(c.newInterval);
  EXPECT_EQ(timer.Interval(), c.newInterval);
  EXPECT_TRUE(waitUntil([&] { return !log.ticks.empty(); }, std::chrono::milliseconds(4000), runEventsFor));
  ASSERT_FALSE(log.ticks.empty());
  if (c.restarts) {
    EXPECT_GE(log.ticks.front(), changedAt + c.newInterval - 5);  // 5: timer rounding
  } else {
    EXPECT_LT(log.ticks.front(), 1400);  // a restart would put it at 1600
  }
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, TTimerChange,
    ::testing::Values(IntervalChange{"same", 1000, false}, IntervalChange{"longer", 1001, true},
                      IntervalChange{"shorter", 900, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TTimer, DisabledOrZeroIntervalGivesNoTicksUntilTurnedBackOn) {
  struct Case {
    const char* name;
    std::function<void(TTimer&)> stop, resume;
  };
  const std::vector<Case> cases = {
      {"disabled", [](TTimer& t) { t.SetEnabled(false); }, [](TTimer& t) { t.SetEnabled(true); }},
      {"interval 0", [](TTimer& t) { t.SetInterval(0); }, [](TTimer& t) { t.SetInterval(100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    c.stop(timer);
    QTest::qWait(350);
    EXPECT_EQ(ticks, 0);
    c.resume(timer);
    EXPECT_TRUE(waitUntil([&] { return ticks > 0; }, std::chrono::milliseconds(2000), runEventsFor));
  }
}

TEST(TTimer, RaisesOutOfResourcesWhenNoTimerCanBeHad) {
  // A thread that Qt did not start has no event dispatcher, so Qt hands out no timer there.
  std::string message;
  bool outOfResources = false;
  std::thread([&] {
    try {
      TTimer timer(nullptr);
    } catch (const EOutOfResources& e) {
      outOfResources = true;
      message = e.Message();
    }
  }).join();
  EXPECT_TRUE(outOfResources);
  EXPECT_EQ(message, "ﾀｲﾏｰを取得できません");
}

TEST(TTimer, NegativeIntervalIsRefusedAndTheTimerGoesOn) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  EXPECT_THROW(timer.SetInterval(-1), Exception);
  EXPECT_EQ(timer.Interval(), 100);
  EXPECT_TRUE(waitUntil([&] { return ticks > 0; }, std::chrono::milliseconds(2000), runEventsFor));
}
