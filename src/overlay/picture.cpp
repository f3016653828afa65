#include "overlay/picture.h"

#include <algorithm>
#include <cmath>

#include "overlay/constants.h"

namespace vantelo::overlay {
namespace {

constexpr double kTextLeft = kNoteInset + kNoteBarRoom;  // 18 px from the box's left edge to the text

// Names are measured in the note font and drawn smaller in the same
// monospace face, whose advances scale with its size.
double in_name_font(double note_font_width) { return note_font_width * kNameFontPixels / kNoteFontPixels; }

const std::string kUnnamed = kUnnamedSender;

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
  mark.slot = note.slot;
  const bool named = !note.name.empty();
  const double name_width = in_name_font(note.name_width);
  mark.box = note_box(note.line_widths, note.at, scene.width(), scene.height(),
                      named ? std::optional<double>(name_width) : std::nullopt);
  mark.fill_alpha = alpha_milli(0.93 * *e);
  mark.bar_alpha = alpha_milli(0.9 * *e);
  mark.text_alpha = alpha_milli(0.96 * *e);
  mark.caret_alpha = alpha_milli(*e);
  if (mark.fill_alpha == 0 && mark.bar_alpha == 0 && mark.text_alpha == 0 && mark.caret_alpha == 0) {
    return std::nullopt;
  }
  const Box& box = mark.box;
  const double max_width = box.w - kTextLeft - kNoteInset;
  const double top = box.y + kNoteInset + (named ? kNoteNameHeight : 0);
  if (named) mark.name = NoteLine{&note.name, {box.x + kTextLeft, box.y + kNoteInset - 1}, name_width, max_width};
  for (std::size_t k = 0; k < note.lines.size(); ++k) {
    mark.lines.push_back(
        NoteLine{&note.lines[k], {box.x + kTextLeft, top + kNoteLineHeight * k}, note.line_widths[k], max_width});
  }
  if (!note.end && caret_visible(T)) {
    const double last = note.line_widths.empty() ? 0 : note.line_widths.back();
    mark.caret = Box{box.x + kTextLeft + std::min(last, max_width - 2) + 1,
                     top + kNoteLineHeight * (note.lines.size() - 1.0), 2, 16};
  }
  return mark;
}

void add_trail(Picture& picture, const std::vector<TrailPoint>& trail, int slot, Millis T, double visibility) {
  for (std::size_t i = 1; i < trail.size(); ++i) {
    const TrailPoint& from = trail[i - 1];
    const TrailPoint& to = trail[i];
    const double f = 1 - (T - to.time) / kTrailLife;
    Segment segment{from.at, to.at, (1.5 + 6 * f) * kWispScale, alpha_milli(f * f * 0.5 * visibility), slot};
    // A wisp at rest adds a point where the last one was, every frame. A
    // canvas drops such a segment, round caps and all, where QPainter would
    // draw a dot; once the easing has arrived exactly, the trail draws nothing.
    if (segment.alpha == 0 || (from.at.x == to.at.x && from.at.y == to.at.y)) continue;
    picture.trail.push_back(segment);
  }
}

// Beside the wisp, below and right of it, turned to the other side where the
// viewport's edge would cut it.
LabelMark label_mark(const Wisp& wisp, const WispMark& mark, double view_width, double view_height) {
  LabelMark label;
  label.text = wisp.name.empty() ? &kUnnamed : &wisp.name;
  label.slot = wisp.slot;
  label.text_width = std::min(in_name_font(wisp.label_width), kLabelMaxTextWidth);
  const double w = label.text_width + 2 * kLabelPadX;
  const double h = kLabelHeight;
  double x = mark.at.x + kLabelOffset;
  double y = mark.at.y + kLabelOffset;
  if (x + w > view_width) x = mark.at.x - kLabelOffset - w;
  if (y + h > view_height) y = mark.at.y - kLabelOffset - h;
  label.box = Box{std::max(0.0, x), std::max(0.0, y), w, h};
  label.text_origin = Point{label.box.x + kLabelPadX, label.box.y + (h - kNameFontPixels) / 2};
  label.fill_alpha = alpha_milli(0.9 * wisp.visibility);
  label.text_alpha = alpha_milli(wisp.visibility);
  return label;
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

Box note_box(const std::vector<double>& line_widths, Point anchor, double view_width, double view_height,
             std::optional<double> name_width) {
  double widest = name_width.value_or(0);
  for (const double width : line_widths) widest = std::max(widest, width);
  const double w = std::min(widest + kTextLeft + kNoteInset, view_width - 2 * kNoteInset);
  const double h = line_widths.size() * kNoteLineHeight + 2 * kNoteInset + (name_width ? kNoteNameHeight : 0);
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
      picture.pulses.push_back(PulseMark{pulse.at, std::move(rings), pulse.slot});
    }
  }
  for (const Note& note : scene.notes()) {
    if (auto mark = note_mark(note, scene, T)) picture.notes.push_back(std::move(*mark));
  }
  std::vector<const Wisp*> drawn;
  for (const Wisp& wisp : scene.wisps()) {
    const double v = wisp.visibility;
    if (!(v > kVisibilityFloor && wisp.position)) continue;
    add_trail(picture, wisp.trail, wisp.slot, T, v);
    picture.wisps.push_back(WispMark{*wisp.position, alpha_milli(0.42 * v), alpha_milli(0.85 * v),
                                     alpha_milli(0.95 * v), alpha_milli(v), wisp.slot});
    drawn.push_back(&wisp);
  }
  // One wisp needs no name: a room with one host looks as it always did.
  if (drawn.size() > 1) {
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      picture.labels.push_back(label_mark(*drawn[k], picture.wisps[k], scene.width(), scene.height()));
    }
  }
  return picture;
}

}  // namespace vantelo::overlay
