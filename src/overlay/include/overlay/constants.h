#pragma once
// Every tunable of the overlay's picture in one place. Times are milliseconds
// of the monotonic clock; lengths are logical pixels (points), with (0, 0) at
// the top-left corner of the covered display.

namespace vantelo::overlay {

struct Rgb {
  int r, g, b;
};

inline constexpr Rgb kAccent{226, 52, 43};
// One colour per host in a room, by the order the hosts joined: the first is
// the accent, so a room with one host looks as it always did. Each is dark
// enough for white text on it and bright enough to read on a dark desktop.
inline constexpr int kSlotCount = 6;
inline constexpr Rgb kSlotColours[kSlotCount] = {
    kAccent,         // red
    {37, 99, 235},   // blue
    {22, 143, 62},   // green
    {147, 64, 222},  // violet
    {205, 112, 0},   // amber
    {8, 136, 168},   // teal
};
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
// Senders whose wisps the scene remembers: a room's members at most. Each
// session brings new relay ids, and a wisp that has faded out is kept until
// its sender is forgotten, so without a cap a long-running guest would
// collect them.
inline constexpr int kSenderCap = 16;
inline constexpr double kNoteInset = 12;
inline constexpr double kNoteBarRoom = 6;
inline constexpr double kNoteLineHeight = 21;
inline constexpr double kNoteFontPixels = 15;
inline constexpr int kNoteFontWeight = 500;
inline constexpr double kNoteRadius = 10;
inline constexpr double kCaretPeriod = 500;

// A note from one of several hosts names its sender in a small line above
// its text, in the note's face at this size; so does the label beside each
// wisp while more than one is in view.
inline constexpr double kNoteNameHeight = 16;
inline constexpr double kNameFontPixels = 11;
inline constexpr double kLabelPadX = 5;
inline constexpr double kLabelHeight = 16;
inline constexpr double kLabelMaxTextWidth = 120;
inline constexpr double kLabelOffset = 14;  // from the wisp's centre, right and down
inline constexpr char kUnnamedSender[] = "host";

// A long gap between frames (hidden window, busy machine) must not make the
// wisp jump or the visibility leap.
inline constexpr double kFrameStepCap = 100;

}  // namespace vantelo::overlay
