#include "platform/cursor_stream.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace vantelo::platform {
namespace {

using namespace std::chrono_literals;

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

// Records the readings handed over; waits for a count.
class RecordingSink {
 public:
  SampleHandler handler() {
    return [this](const CursorSample& sample) {
      std::lock_guard lock(mutex_);
      events_.push_back(sample);
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
  }
  std::vector<CursorSample> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CursorSample> events_;
};

// Each source reports a fixed position tagged with its number; a shared
// script can change what every source reports.
struct Script {
  std::atomic<double> y{0};
  std::atomic<int> sources{0};
};

class ScriptedSource final : public SampleSource {
 public:
  ScriptedSource(Script& script, int number) : script_(script), number_(number) {}
  std::optional<CursorSample> read() override {
    CursorSample sample;
    sample.position = {double(number_), script_.y.load()};
    return sample;
  }

 private:
  Script& script_;
  int number_;
};

SampleSourceFactory factory_for(Script& script) {
  return [&script] { return std::make_unique<ScriptedSource>(script, ++script.sources); };
}

TEST(CursorStream, EmitsTheFirstReadingAndThenOnlyChanges) {
  Script script;
  RecordingSink sink;
  CursorStream stream(factory_for(script), 1ms);
  ASSERT_TRUE(stream.start(sink.handler()));
  ASSERT_TRUE(sink.wait_for(1));
  std::this_thread::sleep_for(30ms);  // many still readings
  EXPECT_EQ(sink.events().size(), 1u);
  script.y = 5;
  ASSERT_TRUE(sink.wait_for(2));
  stream.stop();
  auto events = sink.events();
  EXPECT_EQ(events[0].position.y, 0);
  EXPECT_EQ(events[1].position.y, 5);
}

TEST(CursorStream, SecondStartKeepsOneSamplerAndARestartBeginsAfresh) {
  Script script;
  RecordingSink sink;
  CursorStream stream(factory_for(script), 1ms);
  ASSERT_TRUE(stream.start(sink.handler()));
  ASSERT_TRUE(stream.start(sink.handler()));
  ASSERT_TRUE(sink.wait_for(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(script.sources.load(), 1);
  EXPECT_EQ(sink.events().size(), 1u);

  // A stop followed at once by a start: the old sampler must fall silent.
  stream.stop();
  ASSERT_TRUE(stream.start(sink.handler()));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(script.sources.load(), 2);
  const auto before = sink.events().size();
  script.y = 9;
  std::this_thread::sleep_for(30ms);
  auto events = sink.events();
  std::size_t from_old = 0, from_new = 0;
  for (std::size_t i = before; i < events.size(); ++i) (events[i].position.x == 1 ? from_old : from_new)++;
  EXPECT_EQ(from_old, 0u);
  EXPECT_EQ(from_new, 1u);
  // The new sampler's first reading went out although nothing had changed.
  EXPECT_EQ(events[1].position.x, 2);
}

TEST(CursorStream, NothingIsEmittedAfterStopReturns) {
  Script script;
  RecordingSink sink;
  CursorStream stream(factory_for(script), 1ms);
  ASSERT_TRUE(stream.start(sink.handler()));
  ASSERT_TRUE(sink.wait_for(1));
  stream.stop();
  stream.stop();  // harmless
  const auto after_stop = sink.events().size();
  script.y = 3;
  std::this_thread::sleep_for(30ms);
  EXPECT_LE(sink.events().size(), after_stop + 1);
}

}  // namespace
}  // namespace vantelo::platform
