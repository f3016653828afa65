#pragma once
// What the overlay shows at one moment, as plain numbers: every mark's place,
// size and alpha exactly as the painter uses them. The painter draws this and
// the frame planner compares it between frames, so the two cannot disagree
// about what is on screen.
#include <optional>
#include <string>
#include <vector>

#include "overlay/constants.h"
#include "overlay/scene.h"

namespace vantelo::overlay {

// A rectangle in logical pixels.
struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

// An alpha as the page writes it into a colour: clamped to 0..1 and rounded
// to three decimals (half-way cases up), in thousandths.
int alpha_milli(double alpha);

struct Ring {
  bool white = false;
  double radius = 0;
  double line_width = 0;
  int alpha = 0;  // thousandths
};

// A mark's colour is its sender's slot in kSlotColours.
struct PulseMark {
  Point at;
  std::vector<Ring> rings;  // coloured rings first, the white ring last
  int slot = 0;
};

struct NoteLine {
  const std::string* text = nullptr;
  Point origin;          // the top-left corner of the line's em box
  double width = 0;      // measured in the note font
  double max_width = 0;  // wider text is squeezed to this
};

struct NoteMark {
  const Note* note = nullptr;
  int slot = 0;
  Box box;
  // The sender's name above the text, in the name font, elided to its
  // max_width; no text when the note has no name.
  NoteLine name;
  int fill_alpha = 0;
  int bar_alpha = 0;
  int text_alpha = 0;
  std::vector<NoteLine> lines;
  std::optional<Box> caret;
  int caret_alpha = 0;
};

struct Segment {
  Point from;
  Point to;
  double line_width = 0;
  int alpha = 0;
  int slot = 0;
};

struct WispMark {
  Point at;
  int glow_alpha = 0;
  int white_alpha = 0;
  int accent_alpha = 0;
  int dot_alpha = 0;
  int slot = 0;
};

// A sender's name beside its wisp: a pill in the sender's colour with the
// name in white, elided to text_width.
struct LabelMark {
  const std::string* text = nullptr;
  int slot = 0;
  Box box;
  Point text_origin;  // the top-left corner of the text's em box
  double text_width = 0;
  int fill_alpha = 0;
  int text_alpha = 0;
};

// The wisp's parts, already scaled.
inline constexpr double kGlowRadius = 30 * kWispScale;
inline constexpr double kRingRadius = 10 * kWispScale;
inline constexpr double kWhiteRingWidth = 3.5 * kWispScale;
inline constexpr double kAccentRingWidth = 2 * kWispScale;
inline constexpr double kDotRadius = 3.6 * kWispScale;

// Text is clipped this far outside its note box: stacked marks or a tall
// fallback face cannot leave ink where no repaint will reach.
inline constexpr double kNoteInkMargin = 6;

struct Picture {
  std::vector<PulseMark> pulses;  // oldest first
  std::vector<NoteMark> notes;    // in the notes' order
  std::vector<Segment> trail;     // each wisp's in turn, oldest first
  std::vector<WispMark> wisps;    // in the scene's order of wisps
  std::vector<LabelMark> labels;  // only while more than one wisp is drawn
};

// The picture of the scene at time T, in drawing order (the trails, then the
// wisps above every trail, then their labels above them). Marks that would
// draw nothing (every alpha 0, a trail segment of no length) are left out. Points into the scene: use it before the
// scene changes.
Picture picture_of(const Scene& scene, Millis T);

// The rounding of positions and lengths below which the planner sees no
// change: 1/64 px.
long long quantised(double length);

// Width of a note box for lines of these widths (and a name line of that
// width above them), and its place for an anchor.
Box note_box(const std::vector<double>& line_widths, Point anchor, double view_width, double view_height,
             std::optional<double> name_width = std::nullopt);

// Opacity of a note at T, or none when it is no longer drawn.
std::optional<double> note_alpha(const Note& note, Millis T);

// Every caret blinks in step with the clock: on for one period, off for the
// next.
bool caret_visible(Millis T);

}  // namespace vantelo::overlay
