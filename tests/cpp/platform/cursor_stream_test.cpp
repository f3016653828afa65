#include "platform/cursor_stream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <initializer_list>
#include <map>
#include <string>

namespace vantelo::platform {
namespace {

TEST(SampleChanged, FirstAlwaysThenOnlyDifferences) {
  CursorSample a;
  a.position = {10, 20};
  EXPECT_TRUE(sample_changed(std::nullopt, a));
  EXPECT_FALSE(sample_changed(a, a));
  auto moved = a;
  moved.position.x = 10.0000001;
  auto alt = a;
  alt.modifiers.alt = true;
  auto click = a;
  click.clicks.left = 1;
  auto right = a;
  right.clicks.right = 7;
  auto side = a;
  side.side.b5 = true;
  for (const auto& changed : {moved, alt, click, right, side}) EXPECT_TRUE(sample_changed(a, changed));
}

// The readings of the fake sources, in step with the test: each read() takes
// the next y the test has fed for it or for any source, waiting until there
// is one, and reads as (number of its source, y). The test waits on the feed,
// never on the clock.
class Feed {
 public:
  // For whichever source reads next.
  void push(std::initializer_list<double> ys) { push_to(kAny, ys); }
  // For the source made `number`-th only, so that a test decides which of
  // two samplers reads what.
  void push_to(int number, std::initializer_list<double> ys) {
    std::lock_guard lock(mutex_);
    auto& queue = ys_[number];
    queue.insert(queue.end(), ys);
    changed_.notify_all();
  }
  // Until every y fed has been read and handed over, and every sampler still
  // alive waits in read() for the next.
  void wait_idle() {
    wait([&] { return all_read() && waiting_ == alive_; });
  }
  // Until `count` sources have been made, so that a sampler just started is
  // counted by wait_idle.
  void wait_made(int count) {
    wait([&] { return made_ >= count; });
  }
  int made() {
    std::lock_guard lock(mutex_);
    return made_;
  }
  int alive() {
    std::lock_guard lock(mutex_);
    return alive_;
  }
  // From now on read() finds nothing, at once, so that every sampler can end.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  // For the sources.
  int opened() {
    std::lock_guard lock(mutex_);
    ++alive_;
    changed_.notify_all();
    return ++made_;
  }
  void gone() {
    std::lock_guard lock(mutex_);
    --alive_;
    changed_.notify_all();
  }
  std::optional<double> take(int number) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    auto& own = ys_[number];
    auto& any = ys_[kAny];
    changed_.wait(lock, [&] { return closed_ || !own.empty() || !any.empty(); });
    --waiting_;
    if (closed_) return std::nullopt;
    auto& queue = own.empty() ? any : own;
    const double y = queue.front();
    queue.pop_front();
    return y;
  }

 private:
  template <class Done>
  void wait(Done done) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, done);
  }

  static constexpr int kAny = 0;  // sources are numbered from 1

  bool all_read() const {
    for (const auto& [number, queue] : ys_)
      if (!queue.empty()) return false;
    return true;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, std::deque<double>> ys_;
  int made_ = 0, alive_ = 0, waiting_ = 0;
  bool closed_ = false;
};

class FedSource final : public SampleSource {
 public:
  explicit FedSource(Feed& feed) : feed_(feed), number_(feed.opened()) {}
  ~FedSource() override { feed_.gone(); }
  std::optional<CursorSample> read() override {
    auto y = feed_.take(number_);
    if (!y) return std::nullopt;
    CursorSample sample;
    sample.position = {double(number_), *y};
    return sample;
  }

 private:
  Feed& feed_;
  int number_;
};

class CursorStreamTest : public ::testing::Test {
 protected:
  // Samplers still waiting in read() must be let go before the stream joins them.
  ~CursorStreamTest() override { feed.close(); }

  SampleHandler recorder() {
    return [this](const CursorSample& sample) {
      std::lock_guard lock(mutex_);
      handed_.push_back(sample.position);
    };
  }
  // (source, y) of every reading handed over, in order.
  std::vector<Point> handed() {
    std::lock_guard lock(mutex_);
    return handed_;
  }

  Feed feed;
  CursorStream stream{[this] { return std::make_unique<FedSource>(feed); }, std::chrono::milliseconds(0)};

 private:
  std::mutex mutex_;
  std::vector<Point> handed_;
};

using Points = std::vector<Point>;

TEST_F(CursorStreamTest, HandsOverTheFirstReadingAndThenOnlyChanges) {
  ASSERT_TRUE(stream.start(recorder()));
  feed.push({0, 0, 0, 5, 5, 0});
  feed.wait_idle();
  EXPECT_EQ(handed(), (Points{{1, 0}, {1, 5}, {1, 0}}));
}

TEST_F(CursorStreamTest, ASecondStartKeepsTheOneSampler) {
  ASSERT_TRUE(stream.start(recorder()));
  ASSERT_TRUE(stream.start(recorder()));
  feed.push({1, 2});
  feed.wait_idle();
  EXPECT_EQ(feed.made(), 1);
  EXPECT_EQ(handed(), (Points{{1, 1}, {1, 2}}));
}

// A stop followed at once by a start: the old sampler, still waiting for a
// reading, hands nothing more over; the new one hands over its first reading
// although it is no change.
TEST_F(CursorStreamTest, ARestartLeavesOneSamplerThatBeginsAfresh) {
  ASSERT_TRUE(stream.start(recorder()));
  feed.push({9});
  feed.wait_idle();
  stream.stop();
  ASSERT_TRUE(stream.start(recorder()));
  feed.wait_made(2);
  feed.push_to(1, {9});
  feed.push_to(2, {9, 9, 4});
  feed.wait_idle();
  EXPECT_EQ(handed(), (Points{{1, 9}, {2, 9}, {2, 4}}));
}

// The sampler is waiting for the window system when the stop comes: what it
// reads then is not handed over, and the sampler ends.
TEST_F(CursorStreamTest, AReadingTakenDuringAStopIsNotHandedOver) {
  ASSERT_TRUE(stream.start(recorder()));
  feed.push({7});
  feed.wait_idle();
  stream.stop();
  stream.stop();  // harmless
  feed.push({8});
  feed.wait_idle();
  EXPECT_EQ(feed.alive(), 0);
  EXPECT_EQ(handed(), (Points{{1, 7}}));
}

// The handler is running when the stop comes: stop returns only after it has.
TEST_F(CursorStreamTest, StopWaitsForAHandlerCallInProgress) {
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard lock(mutex);
    order.push_back(what);
  };
  std::promise<void> entered, release, returned, stopping;
  auto released = release.get_future().share();
  ASSERT_TRUE(stream.start([&](const CursorSample&) {
    entered.set_value();
    released.wait();
    note("handler returned");
    returned.set_value();
  }));
  feed.push({1});
  entered.get_future().wait();
  auto stopped = std::async(std::launch::async, [&] {
    stopping.set_value();
    stream.stop();
    note("stop returned");
  });
  stopping.get_future().wait();
  release.set_value();
  stopped.get();
  returned.get_future().wait();  // so that a stop that did not wait fails here, not later
  EXPECT_EQ(order, (std::vector<std::string>{"handler returned", "stop returned"}));
}

// A source that lets a still pointer rest for an hour: its wait ends only on
// reported input or an interrupt, and it counts what happened.
class RestingSource final : public SampleSource {
 public:
  struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    int reads = 0;
    int moves = 0;  // the position the source reads
    bool interrupted = false;
    bool input = false;
    bool gone = false;
  };
  explicit RestingSource(Log& log) : log_(log) {}
  ~RestingSource() override {
    std::lock_guard lock(log_.mutex);
    log_.gone = true;
    log_.changed.notify_all();
  }
  std::optional<CursorSample> read() override {
    std::lock_guard lock(log_.mutex);
    ++log_.reads;
    log_.changed.notify_all();
    CursorSample sample;
    sample.position = {double(log_.moves), 0};
    return sample;
  }
  bool wait_for_input(std::chrono::steady_clock::duration timeout) override {
    std::unique_lock lock(log_.mutex);
    log_.changed.wait_for(lock, timeout, [&] { return log_.interrupted || log_.input; });
    const bool input = log_.input;
    log_.input = false;
    return input && !log_.interrupted;
  }
  std::chrono::steady_clock::duration still_period() const override { return std::chrono::hours(1); }
  void interrupt() override {
    std::lock_guard lock(log_.mutex);
    log_.interrupted = true;
    log_.changed.notify_all();
  }

 private:
  Log& log_;
};

// Reported input wakes a sampler whose last sample is a period old, and a
// stop ends its wait at once: with an hour's still period and an hour's
// period neither would happen by the clock within the test's time.
TEST(CursorStreamWaits, InputWakesTheSamplerAndAStopEndsItsWait) {
  RestingSource::Log log;
  std::mutex handed_mutex;
  std::vector<double> handed;
  {
    CursorStream stream([&] { return std::make_unique<RestingSource>(log); }, std::chrono::milliseconds(0));
    ASSERT_TRUE(stream.start([&](const CursorSample& sample) {
      std::lock_guard lock(handed_mutex);
      handed.push_back(sample.position.x);
    }));
    auto wait_for = [&](auto done) {
      std::unique_lock lock(log.mutex);
      log.changed.wait(lock, [&] { return done(); });
    };
    // A zero period: the first reading, one more a period later that finds
    // no change, and then the still pointer rests until input comes.
    wait_for([&] { return log.reads >= 2; });
    {
      std::lock_guard lock(log.mutex);
      ++log.moves;
      log.input = true;
      log.changed.notify_all();
    }
    // The move, read at once, and one more reading a period later, since the
    // input that woke it may not be all there is to read; then it rests again.
    wait_for([&] { return log.reads >= 4; });
    stream.stop();
    wait_for([&] { return log.gone; });
  }
  EXPECT_TRUE(log.interrupted);
  EXPECT_EQ(log.reads, 4);
  EXPECT_EQ(handed, (std::vector<double>{0, 1}));
}

}  // namespace
}  // namespace vantelo::platform
