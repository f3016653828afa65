#include "platform/sample_pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantelo::platform {
namespace {

using std::chrono::milliseconds;
using Clock = SamplePacer::Clock;

// A fake clock: times are milliseconds after an arbitrary start.
Clock::time_point at(int ms) { return Clock::time_point{} + milliseconds(ms); }

TEST(SamplePacer, TheFirstReadingIsDueAtOnceAndTheNextAPeriodAfterTheLast) {
  SamplePacer pacer(milliseconds(16));
  EXPECT_LE(pacer.next_reading(), at(0));
  EXPECT_EQ(pacer.reading_after_input(at(3)), at(3));
  pacer.read_at(at(5), false);
  EXPECT_EQ(pacer.next_reading(), at(21));
  pacer.read_at(at(21), true);
  EXPECT_EQ(pacer.next_reading(), at(37));
}

// Input reported at `input`, after readings at the given times (and whether
// each was handed over): when the sampler reads.
TEST(SamplePacer, InputIsReadAtOnceUnlessTheLastSampleHandedOverIsNotAPeriodOld) {
  struct Reading {
    int at;
    bool handed_over;
  };
  struct Case {
    std::string what;
    std::vector<Reading> readings;
    int input;
    int read;
  };
  const std::vector<Case> cases = {
      {"a still pointer's beat does not hold a move back", {{0, true}, {16, false}, {32, false}}, 35, 35},
      {"a move right after a beat of no change", {{0, false}}, 1, 1},
      {"the last sample went out exactly a period ago", {{10, true}}, 26, 26},
      {"within the period of the last sample: at its end", {{10, true}}, 14, 26},
      {"a beat without change since then does not delay it", {{10, true}, {20, false}}, 22, 26},
      {"a move just after a beat, the last sample a period old", {{0, true}, {16, false}}, 17, 17},
      {"input reported late, after the beat was due", {{0, true}}, 40, 40},
  };
  for (const auto& c : cases) {
    SamplePacer pacer(milliseconds(16));
    for (const auto& reading : c.readings) pacer.read_at(at(reading.at), reading.handed_over);
    EXPECT_EQ(pacer.reading_after_input(at(c.input)), at(c.read)) << c.what;
  }
}

// A source that hears of every change lets a still pointer rest: after a
// reading that changed nothing and followed no input, the next waits for the
// still period; a reading that handed a sample over, or that input woke
// (the click counters may lag the event that woke it), brings the beat back.
TEST(SamplePacer, AStillPointerRestsUntilInputOrTheStillPeriod) {
  SamplePacer pacer(milliseconds(16), milliseconds(500));
  pacer.read_at(at(0), true);
  EXPECT_EQ(pacer.next_reading(), at(16));
  pacer.read_at(at(16), false);
  EXPECT_EQ(pacer.next_reading(), at(516));
  EXPECT_EQ(pacer.reading_after_input(at(100)), at(100));
  pacer.read_at(at(100), false, true);
  EXPECT_EQ(pacer.next_reading(), at(116));
  pacer.read_at(at(116), false);
  EXPECT_EQ(pacer.next_reading(), at(616));
  // A still period shorter than the period is the period.
  SamplePacer short_still(milliseconds(16), milliseconds(1));
  short_still.read_at(at(0), false);
  EXPECT_EQ(short_still.next_reading(), at(16));
}

// The sampler's loop on a fake clock: it waits for input until the next
// reading is due, then reads; a reading hands a sample over when a move came
// since the last one. Moves every 5 ms from 20 to 95 ms, then one at 200 ms:
// a move after a still spell is read as it happens, and a stream of moves is
// read once a period.
TEST(SamplePacer, DrivesTheSamplerLoop) {
  const std::vector<int> moves = {20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 200};
  SamplePacer pacer(milliseconds(16));
  std::vector<Clock::time_point> handed;
  std::size_t next_move = 0;
  Clock::time_point now = at(0);
  while (now < at(300)) {
    Clock::time_point due = pacer.next_reading();
    if (next_move < moves.size() && at(moves[next_move]) < due) due = pacer.reading_after_input(at(moves[next_move]));
    now = std::max(now, due);
    bool moved = handed.empty();  // the first reading is always new
    while (next_move < moves.size() && at(moves[next_move]) <= now) {
      moved = true;
      ++next_move;
    }
    pacer.read_at(now, moved);
    if (moved) handed.push_back(now);
  }
  EXPECT_EQ(handed, (std::vector<Clock::time_point>{at(0), at(20), at(36), at(52), at(68), at(84), at(100), at(200)}));
}

}  // namespace
}  // namespace vantelo::platform
