#pragma once
// Every tunable of the overlay's picture in one place. Times are milliseconds
// of the monotonic clock; lengths are logical pixels (points), with (0, 0) at
// the top-left corner of the covered display.

namespace vantelo::overlay {

struct Rgb {
  int r, g, b;
};

inline constexpr Rgb kAccent{226, 52, 43};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kNoteFill{19, 19, 19};

inline constexpr double kPixelRatioCap = 2;

inline constexpr double kFollowTau = 45;
inline constexpr double kFadeInTau = 90;
inline constexpr double kFadeOutTau = 320;
inline constexpr double kVisibilityFloor = 0.004;
inline constexpr double kTrailThreshold = 0.01;
inline constexpr double kTrailLife = 600;
inline constexpr double kWispScale = 0.7;

inline constexpr double kPulseLife = 620;
inline constexpr int kPulseCap = 40;

inline constexpr double kNoteLife = 6000;
inline constexpr double kNoteFade = 700;
inline constexpr int kNoteCap = 40;
inline constexpr double kNoteInset = 12;
inline constexpr double kNoteBarRoom = 6;
inline constexpr double kNoteLineHeight = 21;
inline constexpr double kNoteFontPixels = 15;
inline constexpr int kNoteFontWeight = 500;
inline constexpr double kNoteRadius = 10;
inline constexpr double kCaretPeriod = 500;

// A long gap between frames (hidden window, busy machine) must not make the
// wisp jump or the visibility leap.
inline constexpr double kFrameStepCap = 100;

}  // namespace vantelo::overlay
