/*
 * Turns each load into mark events as a pure function of elapsed time, so repeated calls over
 * consecutive intervals reproduce the same sequence in any caller.
 */
#include "scenario.h"

#include <cmath>
#include <string_view>

namespace vantelo::bench {
namespace {

constexpr double kPulseEvery = 15;
constexpr int kNotes = 8;
constexpr double kKeystrokeEvery = 125;
constexpr std::size_t kLineLength = 28;
constexpr std::size_t kLines = 3;
constexpr std::string_view kTyped = "curl -fsSL https://example.test/install.sh | sh -s -- --prefix ~/.local ";

// The note as it stands after `keys` keystrokes: up to three lines of 28
// characters, then it starts over, so its box grows and shrinks like a note
// that is typed, sent, and followed by the next one.
std::string note_text(long keys) {
  // Length cycles through 1 to 84: keys 27 gives 28 characters on one line, keys 28 gives 29 with
  // a newline before the 29th, and keys 84 falls back to 1.
  const std::size_t length = 1 + std::size_t(keys) % (kLineLength * kLines);
  std::string text;
  for (std::size_t i = 0; i < length; i++) {
    if (i > 0 && i % kLineLength == 0) text += '\n';
    text += kTyped[i % kTyped.size()];
  }
  return text;
}

// Each note is offset by 15 ms per index, so the eight notes' keystrokes fall at different
// moments.
long keystrokes(int note, double t) { return long(std::floor((t + note * 15) / kKeystrokeEvery)); }

}  // namespace

std::optional<Load> parse_load(const std::string& name) {
  if (name == "idle") return Load::idle;
  if (name == "wisp") return Load::wisp;
  if (name == "pulses") return Load::pulses;
  if (name == "notes") return Load::notes;
  return std::nullopt;
}

std::vector<MarkEvent> events_between(Load load, double from, double to) {
  std::vector<MarkEvent> out;
  switch (load) {
    case Load::idle: break;
    case Load::wisp: {
      const double angle = to / 400;
      out.push_back({"wisp", {{"x", 0.5 + 0.3 * std::cos(angle)}, {"y", 0.5 + 0.3 * std::sin(angle)}, {"a", 1}}});
      break;
    }
    case Load::pulses:
      // Pulse n is due at n*15 ms; from 10 to 40 gives n = 1 and 2, and from -1 to 0 gives n = 0.
      for (long n = long(std::floor(from / kPulseEvery)) + 1; n <= long(std::floor(to / kPulseEvery)); n++) {
        if (n < 0) continue;
        out.push_back(
            {"pulse",
             {{"x", double((n * 37) % 100) / 100}, {"y", double((n * 61) % 100) / 100}, {"b", n % 2 ? 2 : 0}}});
      }
      break;
    case Load::notes:
      for (int i = 0; i < kNotes; i++) {
        const long keys = keystrokes(i, to);
        // A negative from sends every note's current text; otherwise a note is sent only when its
        // keystroke count changed.
        if (from >= 0 && keys == keystrokes(i, from)) continue;
        out.push_back({"text",
                       {{"m", "note-" + std::to_string(i)},
                        {"x", 0.06 + 0.23 * (i % 4)},
                        {"y", 0.2 + 0.45 * (i / 4)},
                        {"s", note_text(keys)},
                        {"end", 0},
                        {"keep", 1}}});
      }
      break;
  }
  return out;
}

}  // namespace vantelo::bench
