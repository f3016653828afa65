#pragma once
// Every name on the page bridge: the commands the pages call and the events
// the host sends them; and the names of the marks on the layer helper's pipe. The pages spell the same names on their
// side, so a name changed here changes the contract with them.
namespace vantelo {

// Page -> host: the commands, by domain.
namespace command_name {

// Log and diagnostics.
inline constexpr char kLogLine[] = "log_line";
inline constexpr char kBuildInfo[] = "build_info";
inline constexpr char kDiagnostics[] = "diagnostics";

// The settings file.
inline constexpr char kSettingsFile[] = "settings_file";
inline constexpr char kLoadSettings[] = "load_settings";
inline constexpr char kSaveSettings[] = "save_settings";

// The overlay window and the marks drawn on it.
inline constexpr char kOpenOverlay[] = "open_overlay";
inline constexpr char kCloseOverlay[] = "close_overlay";
inline constexpr char kDraw[] = "draw";
// Several wisps at once, each as `draw` would take it.
inline constexpr char kDrawBatch[] = "draw_batch";
inline constexpr char kPulse[] = "pulse";
inline constexpr char kText[] = "text";
inline constexpr char kClearMarks[] = "clear_marks";
inline constexpr char kForgetSender[] = "forget_sender";

// The aim window.
inline constexpr char kOpenAim[] = "open_aim";
inline constexpr char kCommitAim[] = "commit_aim";
inline constexpr char kCancelAim[] = "cancel_aim";
inline constexpr char kCloseAim[] = "close_aim";
// The aim area that follows the window under it.
inline constexpr char kFollowAim[] = "follow_aim";

// Input: the cursor stream, the global hotkeys, one-shot pointer queries.
inline constexpr char kStartCursorStream[] = "start_cursor_stream";
inline constexpr char kStopCursorStream[] = "stop_cursor_stream";
inline constexpr char kSetHotkeys[] = "set_hotkeys";
inline constexpr char kCursorPosition[] = "cursor_position";
inline constexpr char kSetPointerArea[] = "set_pointer_area";
inline constexpr char kCursorVisible[] = "cursor_visible";
inline constexpr char kModifiers[] = "modifiers";
inline constexpr char kClicks[] = "clicks";

// Displays and the session.
inline constexpr char kDisplays[] = "displays";
inline constexpr char kSetSessionActive[] = "set_session_active";
inline constexpr char kDesktopInfo[] = "desktop_info";

}  // namespace command_name

// Host -> pages: the events.
namespace event_name {

// The aim window's parameters, the box it committed, its cancellation.
inline constexpr char kAimParams[] = "aim-params";
inline constexpr char kAimSet[] = "aim-set";
inline constexpr char kAimCancelled[] = "aim-cancelled";
// The followed window moved, was hidden or went.
inline constexpr char kAimFollow[] = "aim-follow";

// Input: a changed cursor reading, a press of a registered hotkey, of the pulse
// key, and the escape asked for from outside (`vantelo --escape`, the
// desktop's shortcut).
inline constexpr char kCursor[] = "cursor";
inline constexpr char kHotkey[] = "hotkey";
inline constexpr char kPulseKey[] = "pulse-key";
inline constexpr char kEscapeKey[] = "escape-key";
// The desktop would not bind some of the registered keys (taken by another
// program, or no key it knows), said after set_hotkeys has answered:
// {message}.
inline constexpr char kHotkeysRefused[] = "hotkeys-refused";

}  // namespace event_name

// The control page's marks (draw, pulse, text, clear_marks, forget_sender) as the layer
// helper's pipe names them. No page hears them: in the app they go straight
// to the overlay window's renderer.
namespace mark_name {

inline constexpr char kWisp[] = "wisp";
inline constexpr char kPulse[] = "pulse";
inline constexpr char kText[] = "text";
inline constexpr char kClearMarks[] = "clear-marks";
inline constexpr char kForgetSender[] = "forget-sender";

}  // namespace mark_name

}  // namespace vantelo
