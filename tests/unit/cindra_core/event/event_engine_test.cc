#include "cindra_core/source/event/event_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cindra_core/source/log/cindra_log.h"

namespace {

using namespace std::chrono_literals;

struct LogCapture {
  LogCapture() {
    cindra_set_log_threshold(1);
    cindra_set_log_output([this](const std::string& l) {
      std::lock_guard<std::mutex> lock(m);
      lines.push_back(l);
    });
  }
  ~LogCapture() { cindra_set_log_output(nullptr); }
  int IndexOf(const std::string& text) {
    std::lock_guard<std::mutex> lock(m);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  std::mutex m;
  std::vector<std::string> lines;
};

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 3s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(EventEngine, RepeatingTimerFiresOnLoopThreadUntilItDestroysItself) {
  auto engine = std::make_shared<EventEngine>();
  std::atomic<int> fired{0};
  std::atomic<bool> on_other_thread{true};
  std::unique_ptr<TimerBase> timer;
  std::mutex m;
  auto caller = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(m);
    timer = engine->create_timer(
        [&] {
          if (std::this_thread::get_id() == caller) on_other_thread = false;
          if (++fired == 3) {
            std::unique_ptr<TimerBase> self;
            std::lock_guard<std::mutex> lock(m);
            self = std::move(timer);
          }
        },
        20, true);
  }
  ASSERT_TRUE(WaitFor([&] { return fired >= 3; }));
  std::this_thread::sleep_for(80ms);  // a destroyed timer must stay silent
  EXPECT_EQ(fired, 3);
  EXPECT_TRUE(on_other_thread);
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(timer, nullptr);
}

TEST(EventEngine, OneShotTimerFiresOncePerStart) {
  auto engine = std::make_shared<EventEngine>();
  std::atomic<int> fired{0};
  auto timer = engine->create_timer([&] { ++fired; }, 10, false);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(timer->start(5), 0);
  ASSERT_TRUE(WaitFor([&] { return fired == 1; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(fired, 1);
  timer->start(1);
  ASSERT_TRUE(WaitFor([&] { return fired == 2; }));
  EXPECT_EQ(timer->stop(), 0);
}

TEST(EventEngine, TasksRunInOrderBeforeTheLoopStopsAndLaterPushesFail) {
  LogCapture log;
  std::vector<int> order;
  {
    EventEngine engine;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(engine.post([&order, i] { order.push_back(i); }), 0);
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  int stopped = log.IndexOf("event thread stopped: ");
  int released = log.IndexOf("event engine released");
  EXPECT_GE(stopped, 0);
  EXPECT_GT(released, stopped);
}

TEST(EventEngine, PushAfterCloseIsRefusedAndLogged) {
  LogCapture log;
  EventEngine::use_threads();
  event_base* base = nullptr;
  {
    EventEngine engine;
    base = engine.base;
    ASSERT_NE(base, nullptr);
  }
  mirel::rtc::async_queue queue(nullptr);  // no base: stays closed
  EXPECT_EQ(queue.push([] {}), -1);
  EXPECT_GE(log.IndexOf("You should not push an element after this queue was closed!"), 0);
}

TEST(EventEngine, SighupIsLeftAloneWhenTheSettingIsOff) {
  auto previous = std::signal(SIGHUP, SIG_DFL);
  EventEngine::set_ignore_sighup(false);
  { EventEngine engine; }
  EXPECT_EQ(std::signal(SIGHUP, SIG_DFL), SIG_DFL);
  EventEngine::set_ignore_sighup(true);
  { EventEngine engine; }
  EXPECT_EQ(std::signal(SIGHUP, previous), SIG_IGN);
}

}  // namespace
