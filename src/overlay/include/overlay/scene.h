#pragma once
// The overlay's state and what each incoming mark and each frame do to it.
// No painting and no clock in here: callers pass the time (milliseconds of
// the monotonic clock), so tests replay events at any moment.
//
// Payloads come from another program unchecked. One that is not an object,
// or whose position is not a pair of finite numbers, is ignored without
// touching the state, so a bad message cannot disturb what is drawn.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace vantelo::overlay {

using Millis = double;

struct Point {
  double x = 0;
  double y = 0;
};

struct TrailPoint {
  Point at;
  Millis time = 0;
};

struct Pulse {
  Point at;
  bool double_ring = false;  // `b` was 2
  Millis time = 0;
};

struct Note {
  std::string id;
  Point at;
  std::vector<std::string> lines;
  std::vector<double> line_widths;  // measured once per update, in the note font
  bool keep = false;
  bool end = false;
  Millis time = 0;       // of the last update: a finished note's fade counts from it
  unsigned version = 0;  // grows with every update of this id
};

// Width in pixels of one line of note text in the note font.
using TextWidth = std::function<double(const std::string& line)>;

class Scene {
 public:
  explicit Scene(TextWidth measure);

  // Stored positions stay in pixels as they were placed; a later resize does
  // not move what is already drawn.
  void set_viewport(double width, double height);

  // Each apply returns true when the frame loop must start.
  bool apply_wisp(const Json& payload);
  bool apply_pulse(const Json& payload, Millis now);
  bool apply_text(const Json& payload, Millis now);
  bool apply_clear_marks();

  // Marks the loop running from `now`; false when it already runs.
  bool start_loop(Millis now);

  // For a window that stopped asking for frames while its picture stood
  // still (FramePlan neither animating nor due): the first frame after the
  // pause, at an event or a wake-up at `now`, steps from `now`. The page's
  // unbroken frames would have spent that time only on changes too small to
  // see; without this the first step would be a capped 100 ms leap.
  void resume(Millis now);

  // One frame at time T: visibility, easing, trail, expiry. Returns true while
  // anything is left to draw; otherwise marks the loop stopped.
  bool advance(Millis T);

  double width() const { return width_; }
  double height() const { return height_; }
  const std::optional<Point>& position() const { return position_; }
  const std::optional<Point>& target() const { return target_; }
  bool armed() const { return armed_; }
  double visibility() const { return visibility_; }
  const std::vector<TrailPoint>& trail() const { return trail_; }
  const std::vector<Pulse>& pulses() const { return pulses_; }
  // In first-insertion order of their ids.
  const std::vector<Note>& notes() const { return notes_; }
  bool running() const { return running_; }
  Millis last_frame() const { return last_frame_; }

 private:
  TextWidth measure_;
  double width_ = 0;
  double height_ = 0;
  std::optional<Point> target_;
  std::optional<Point> position_;
  bool armed_ = false;
  double visibility_ = 0;
  std::vector<TrailPoint> trail_;
  std::vector<Pulse> pulses_;
  std::vector<Note> notes_;
  unsigned next_version_ = 0;
  bool running_ = false;
  Millis last_frame_ = 0;
};

}  // namespace vantelo::overlay
