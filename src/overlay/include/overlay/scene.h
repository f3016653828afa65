#pragma once
// The overlay's state and what each incoming mark and each frame do to it.
// No painting and no clock in here: callers pass the time (milliseconds of
// the monotonic clock), so tests replay events at any moment.
//
// Payloads come from another program unchecked. One that is not an object,
// whose position is not a pair of finite numbers, or whose `from` is not a
// sender, is ignored without touching the state, so a bad message cannot
// disturb what is drawn.
//
// Several hosts may point at once. A payload's `from` {id, name, slot} says
// whose mark it is; one without `from` (the host's own echo, an older page)
// belongs to one implicit sender of slot 0 with no name.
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

// Who sent a mark. The implicit sender has the empty id, which no `from` can
// carry.
struct Sender {
  std::string id;
  std::string name;  // empty: none given
  int slot = 0;      // the colour, 0 to kSlotCount - 1
};

// One sender's wisp and its trail.
struct Wisp {
  std::string sender;
  std::string name;        // from the latest payload that gave one
  double label_width = 0;  // of the name, or of kUnnamedSender, in the note font
  int slot = 0;
  std::optional<Point> target;
  std::optional<Point> position;
  bool armed = false;
  double visibility = 0;
  std::vector<TrailPoint> trail;
};

struct Pulse {
  Point at;
  bool double_ring = false;  // `b` was 2
  Millis time = 0;
  std::string sender;
  int slot = 0;
};

struct Note {
  std::string sender;
  int slot = 0;
  std::string name;       // shown above the text when not empty
  double name_width = 0;  // in the note font
  std::string id;         // `m`, one name space per sender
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
  // Without a sender every note goes; with one, only that sender's notes.
  bool apply_clear_marks(const Json& payload = nullptr);
  // Every mark of the sender whose id the payload's `id` names.
  bool apply_forget_sender(const Json& payload);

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
  // One per sender that sent a wisp, in the order they first did.
  const std::vector<Wisp>& wisps() const { return wisps_; }
  // That sender's wisp (the implicit sender's by default), or null.
  const Wisp* wisp(const std::string& sender = {}) const;
  // Across senders, in arrival order.
  const std::vector<Pulse>& pulses() const { return pulses_; }
  // Across senders, in first-insertion order of their ids.
  const std::vector<Note>& notes() const { return notes_; }
  bool running() const { return running_; }
  Millis last_frame() const { return last_frame_; }

 private:
  // Keeps the remembered senders within kSenderCap before a new one is added.
  void make_room_for_a_sender();
  double measured(const std::string& text) const;

  TextWidth measure_;
  double width_ = 0;
  double height_ = 0;
  std::vector<Wisp> wisps_;
  std::vector<Pulse> pulses_;
  std::vector<Note> notes_;
  unsigned next_version_ = 0;
  bool running_ = false;
  Millis last_frame_ = 0;
};

}  // namespace vantelo::overlay
