#include "overlay/picture.h"

#include <algorithm>
#include <cmath>

#include "overlay/constants.h"

namespace vantelo::overlay {
namespace {

constexpr double kTextLeft = kNoteInset + kNoteBarRoom;  // 18 px from the box's left edge to the text

std::vector<Ring> pulse_rings(const Pulse& pulse, Millis T) {
  const double q = std::max(0.0, (T - pulse.time) / kPulseLife);
  if (q >= 1) return {};
  const double growth = 1 - std::pow(1 - q, 3);
  const double fade = std::pow(1 - q, 2);
  std::vector<Ring> rings;
  for (const double c : pulse.double_ring ? std::vector<double>{1, 0.58} : std::vector<double>{1}) {
    rings.push_back(Ring{false, 6 + growth * 46 * c, 3 * (1 - 0.55 * q), alpha_milli(0.85 * fade)});
  }
  rings.push_back(Ring{true, 6 + growth * 46 + 2.5, 1.5, alpha_milli(0.5 * fade)});
  return rings;
}

std::optional<NoteMark> note_mark(const Note& note, const Scene& scene, Millis T) {
  const auto e = note_alpha(note, T);
  if (!e) return std::nullopt;
  NoteMark mark;
  mark.note = &note;
  mark.box = note_box(note.line_widths, note.at, scene.width(), scene.height());
  mark.fill_alpha = alpha_milli(0.93 * *e);
  mark.bar_alpha = alpha_milli(0.9 * *e);
  mark.text_alpha = alpha_milli(0.96 * *e);
  mark.caret_alpha = alpha_milli(*e);
  if (mark.fill_alpha == 0 && mark.bar_alpha == 0 && mark.text_alpha == 0 && mark.caret_alpha == 0) {
    return std::nullopt;
  }
  const Box& box = mark.box;
  const double max_width = box.w - kTextLeft - kNoteInset;
  for (std::size_t k = 0; k < note.lines.size(); ++k) {
    mark.lines.push_back(NoteLine{
        &note.lines[k], {box.x + kTextLeft, box.y + kNoteInset + kNoteLineHeight * k}, note.line_widths[k], max_width});
  }
  if (!note.end && caret_visible(T)) {
    const double last = note.line_widths.empty() ? 0 : note.line_widths.back();
    mark.caret = Box{box.x + kTextLeft + std::min(last, max_width - 2) + 1,
                     box.y + kNoteInset + kNoteLineHeight * (note.lines.size() - 1.0), 2, 16};
  }
  return mark;
}

void add_trail(Picture& picture, const std::vector<TrailPoint>& trail, Millis T, double visibility) {
  for (std::size_t i = 1; i < trail.size(); ++i) {
    const TrailPoint& from = trail[i - 1];
    const TrailPoint& to = trail[i];
    const double f = 1 - (T - to.time) / kTrailLife;
    Segment segment{from.at, to.at, (1.5 + 6 * f) * kWispScale, alpha_milli(f * f * 0.5 * visibility)};
    // A wisp at rest adds a point where the last one was, every frame. A
    // canvas drops such a segment, round caps and all, where QPainter would
    // draw a dot; once the easing has arrived exactly, the trail draws nothing.
    if (segment.alpha == 0 || (from.at.x == to.at.x && from.at.y == to.at.y)) continue;
    picture.trail.push_back(segment);
  }
}

}  // namespace

int alpha_milli(double alpha) {
  const double a = std::clamp(alpha, 0.0, 1.0);
  // The page's toFixed(3) rounds the exact binary value, half-way cases up;
  // a * 1000 alone can round across the half.
  const double scaled = a * 1000;
  const double error = std::fma(a, 1000, -scaled);  // a * 1000 == scaled + error, exactly
  const double whole = std::floor(scaled);
  const bool up = (scaled - whole - 0.5) + error >= 0;
  return static_cast<int>(whole) + (up ? 1 : 0);
}

long long quantised(double length) { return std::llround(length * 64); }

Box note_box(const std::vector<double>& line_widths, Point anchor, double view_width, double view_height) {
  double widest = 0;
  for (const double width : line_widths) widest = std::max(widest, width);
  const double w = std::min(widest + kTextLeft + kNoteInset, view_width - 2 * kNoteInset);
  const double h = line_widths.size() * kNoteLineHeight + 2 * kNoteInset;
  // The box hangs below and right of its anchor and is pushed back inside the
  // viewport; when it cannot fit, the left and top edges win.
  return Box{std::max(kNoteInset, std::min(anchor.x + kTextLeft, view_width - w - kNoteInset)),
             std::max(kNoteInset, std::min(anchor.y + kTextLeft, view_height - h - kNoteInset)), w, h};
}

std::optional<double> note_alpha(const Note& note, Millis T) {
  if (!note.end || note.keep) return 1.0;
  const double age = T - note.time;
  if (age > kNoteLife) return std::nullopt;
  if (age > kNoteLife - kNoteFade) return (kNoteLife - age) / kNoteFade;
  return 1.0;
}

bool caret_visible(Millis T) { return std::fmod(std::trunc(T / kCaretPeriod), 2) == 0; }

Picture picture_of(const Scene& scene, Millis T) {
  Picture picture;
  for (const Pulse& pulse : scene.pulses()) {
    auto rings = pulse_rings(pulse, T);
    if (std::any_of(rings.begin(), rings.end(), [](const Ring& ring) { return ring.alpha > 0; })) {
      picture.pulses.push_back(PulseMark{pulse.at, std::move(rings)});
    }
  }
  for (const Note& note : scene.notes()) {
    if (auto mark = note_mark(note, scene, T)) picture.notes.push_back(std::move(*mark));
  }
  const double v = scene.visibility();
  if (v > kVisibilityFloor && scene.position()) {
    add_trail(picture, scene.trail(), T, v);
    picture.wisp = WispMark{*scene.position(), alpha_milli(0.42 * v), alpha_milli(0.85 * v), alpha_milli(0.95 * v),
                            alpha_milli(v)};
  }
  return picture;
}

}  // namespace vantelo::overlay
