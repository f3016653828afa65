/*
 * Turns each frame's picture into marks, one per drawn shape. A mark holds a form of integers and
 * some text, which change only when its pixels may, and the box those pixels may cover.
 * FramePlanner::plan sorts the marks, compares them with those painted last, and repaints the
 * bounds of every mark found on one side only. It then reads the scene to decide whether frames
 * keep running or when the next one is due, for a fading note or a blinking caret.
 */
#include "overlay/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

#include "overlay/constants.h"

namespace vantelo::overlay {
namespace {

using Mark = FramePlanner::Mark;

// Antialiasing reaches a pixel beyond a shape's edge; two logical pixels also
// cover the rounding of a fractional device ratio.
constexpr double kPad = 2;

// Each kind is the first entry of its form, so marks of different kinds never compare equal even
// when their other numbers match.
enum Kind : long long { kPulseKind = 1, kNoteKind, kSegmentKind, kWispKind, kLabelKind };

// Bounds from the extremes of every point: a box of zero width still counts.
struct Extent {
  // The extent starts inverted so that the first add sets all four edges.
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;

  void add(Point p, double reach) {
    left = std::min(left, p.x - reach);
    top = std::min(top, p.y - reach);
    right = std::max(right, p.x + reach);
    bottom = std::max(bottom, p.y + reach);
  }
  Box box() const { return Box{left, top, right - left, bottom - top}; }
};

Box around(Point centre, double reach) {
  Extent extent;
  extent.add(centre, reach);
  return extent.box();
}

Mark pulse_mark(const PulseMark& pulse) {
  Mark mark{{kPulseKind, quantised(pulse.at.x), quantised(pulse.at.y), pulse.slot}, {}, {}};
  double reach = 0;
  for (const Ring& ring : pulse.rings) {
    // Each ring adds four numbers, and reach is the outermost edge: radius plus half the line
    // width. Example: rings of radius 10 width 4 and radius 20 width 2 give reach 21, and bounds
    // 46 wide with kPad.
    mark.form.insert(mark.form.end(), {ring.white, quantised(ring.radius), quantised(ring.line_width), ring.alpha});
    reach = std::max(reach, ring.radius + ring.line_width / 2);
  }
  mark.bounds = around(pulse.at, reach + kPad);
  return mark;
}

Mark note_mark(const NoteMark& note) {
  const Box& box = note.box;
  Mark mark{{kNoteKind, quantised(box.x), quantised(box.y), quantised(box.w), quantised(box.h), note.fill_alpha,
             note.bar_alpha, note.text_alpha, note.slot},
            {},
            {}};
  if (note.name.text) {
    mark.form.push_back(quantised(note.name.width));
    mark.text += *note.name.text;
    mark.text += '\n';
  }
  for (const NoteLine& line : note.lines) {
    mark.form.push_back(quantised(line.width));
    mark.text += *line.text;
    mark.text += '\n';
  }
  if (note.caret) {
    mark.form.insert(mark.form.end(), {quantised(note.caret->x), quantised(note.caret->y), note.caret_alpha});
  }
  const double reach = kNoteInkMargin + kPad;
  mark.bounds = Box{box.x - reach, box.y - reach, box.w + 2 * reach, box.h + 2 * reach};
  return mark;
}

Mark segment_mark(const Segment& segment) {
  Mark mark{{kSegmentKind, quantised(segment.from.x), quantised(segment.from.y), quantised(segment.to.x),
             quantised(segment.to.y), quantised(segment.line_width), segment.alpha, segment.slot},
            {},
            {}};
  Extent extent;
  const double reach = segment.line_width / 2 + kPad;
  extent.add(segment.from, reach);
  extent.add(segment.to, reach);
  mark.bounds = extent.box();
  return mark;
}

Mark wisp_mark(const WispMark& wisp) {
  return Mark{{kWispKind, quantised(wisp.at.x), quantised(wisp.at.y), wisp.glow_alpha, wisp.white_alpha,
               wisp.accent_alpha, wisp.dot_alpha, wisp.slot},
              {},
              around(wisp.at, kGlowRadius + kPad)};
}

Mark label_mark(const LabelMark& label) {
  const Box& box = label.box;
  return Mark{{kLabelKind, quantised(box.x), quantised(box.y), quantised(box.w), quantised(box.h), label.slot,
               label.fill_alpha, label.text_alpha},
              *label.text,
              Box{box.x - kPad, box.y - kPad, box.w + 2 * kPad, box.h + 2 * kPad}};
}

std::vector<Mark> marks_of(const Picture& picture) {
  std::vector<Mark> marks;
  for (const auto& pulse : picture.pulses) marks.push_back(pulse_mark(pulse));
  for (const auto& note : picture.notes) marks.push_back(note_mark(note));
  for (const auto& segment : picture.trail) marks.push_back(segment_mark(segment));
  for (const auto& wisp : picture.wisps) marks.push_back(wisp_mark(wisp));
  for (const auto& label : picture.labels) marks.push_back(label_mark(label));
  return marks;
}

// Marks are ordered by form, then text. Bounds play no part, so marks with equal form and text
// count as the same drawing.
bool same_form_less(const Mark& a, const Mark& b) { return std::tie(a.form, a.text) < std::tie(b.form, b.text); }

// Whether the wisp's drawn form would still change with more frames and no
// new event.
bool wisp_moves(const Wisp& wisp) {
  if (!wisp.position) return false;
  if (wisp.armed) {
    // An armed wisp still moves while alpha_milli of its visibility is under 1000. An unarmed one
    // moves while its visibility is not zero.
    if (alpha_milli(wisp.visibility) < 1000) return true;
  } else if (wisp.visibility != 0) {
    return true;
  } else {
    return false;  // hidden: it may ease, but nobody sees it
  }
  const Point& at = *wisp.position;
  const Point& to = *wisp.target;
  return quantised(at.x) != quantised(to.x) || quantised(at.y) != quantised(to.y);
}

}  // namespace

bool paint_mark_at_once(const Scene& scene, Millis since_painted, Millis refresh) {
  const auto& wisps = scene.wisps();
  const auto armed = std::count_if(wisps.begin(), wisps.end(), [](const Wisp& wisp) { return wisp.armed; });
  // Example: with refresh 16 and one armed wisp, a mark 8 after the last paint is painted at once,
  // while at 7 it waits.
  return armed <= 1 && since_painted >= refresh / 2.0;
}

FramePlan FramePlanner::plan(const Scene& scene, Millis T) {
  const Picture picture = picture_of(scene, T);
  std::vector<Mark> marks = marks_of(picture);
  std::sort(marks.begin(), marks.end(), same_form_less);

  // Marks drawn alike in both frames leave their pixels alone; every other
  // mark is repainted where it was and where it is now.
  FramePlan frame;
  std::vector<Mark> changed;
  // An unchanged mark appears in both ranges and drops out. A changed mark appears twice, so both
  // its old and new bounds are repainted.
  std::set_symmetric_difference(painted_.begin(), painted_.end(), marks.begin(), marks.end(),
                                std::back_inserter(changed), same_form_less);
  for (const Mark& mark : changed) frame.repaint.push_back(mark.bounds);
  painted_ = std::move(marks);

  frame.animating = std::any_of(scene.wisps().begin(), scene.wisps().end(), wisp_moves) || !picture.trail.empty() ||
                    !picture.pulses.empty();
  for (const Note& note : scene.notes()) {
    if (note.end && !note.keep) {
      // A finished note that is not kept starts fading kNoteFade before its life ends, and the
      // earliest such start becomes the wake time. Example: time 1000 gives 1000 + 6000 - 700 =
      // 6300.
      const Millis fade_start = note.time + kNoteLife - kNoteFade;
      if (T >= fade_start) {
        frame.animating = true;
      } else if (!frame.wake_at || fade_start < *frame.wake_at) {
        frame.wake_at = fade_start;
      }
    } else if (!note.end) {
      // An open note wakes the window at the next multiple of the caret period. Example: T 1234
      // with period 500 gives 1500.
      const Millis blink = (std::floor(T / kCaretPeriod) + 1) * kCaretPeriod;
      if (!frame.wake_at || blink < *frame.wake_at) frame.wake_at = blink;
    }
  }
  // A running loop needs no wake time, because frames already come each refresh.
  if (frame.animating) frame.wake_at.reset();
  return frame;
}

// With painted_ empty, every mark of the next plan differs and is repainted.
void FramePlanner::forget_painted() { painted_.clear(); }

}  // namespace vantelo::overlay
