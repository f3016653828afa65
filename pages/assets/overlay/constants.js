// Not part of the app's bundle: the app's overlay window draws natively. The
// overlay's model stays here as plain modules, tested under Node, for another
// JavaScript renderer of the same picture.
//
// Every tunable of the overlay in one place. Times are milliseconds of the
// page's monotonic clock; lengths are CSS pixels (which equal points here).

export const ACCENT_RGB = '226, 52, 43';
export const WHITE_RGB = '255, 255, 255';
export const NOTE_FILL_RGB = '19, 19, 19';

export const FOLLOW_TAU = 45;
export const FADE_IN_TAU = 90;
export const FADE_OUT_TAU = 320;
export const VISIBILITY_FLOOR = 0.004;
export const TRAIL_THRESHOLD = 0.01;
export const TRAIL_LIFE = 600;
export const WISP_SCALE = 0.7;

export const PULSE_LIFE = 620;
export const PULSE_CAP = 40;

export const NOTE_LIFE = 6000;
export const NOTE_FADE = 700;
export const NOTE_CAP = 40;
export const NOTE_INSET = 12;
export const NOTE_BAR_ROOM = 6;
export const NOTE_LINE_HEIGHT = 21;
export const NOTE_FONT = '500 15px ui-monospace, SFMono-Regular, Menlo, monospace';
export const NOTE_RADIUS = 10;
export const CARET_PERIOD = 500;

// A long gap between frames (hidden window, busy machine) must not make the
// wisp jump or the visibility leap.
export const FRAME_STEP_CAP = 100;
