// The names on the wire between the pages and the native host, spelled once.
// The host matches them exactly (a misspelt command is "not found", a
// misspelt event is never heard), so pages and tests take them from here.
//
// Commands and events are two name spaces: the command `pulse` and the event
// `pulse` are different things, and commands use underscores where events use
// hyphens. This module touches no browser object, so Node tests import it too.

// Page -> host: invoke(COMMANDS.x, args).
export const COMMANDS = Object.freeze({
  // settings file and log
  settingsFile: 'settings_file',
  loadSettings: 'load_settings',
  saveSettings: 'save_settings',
  logLine: 'log_line',
  buildInfo: 'build_info',
  diagnostics: 'diagnostics',
  displays: 'displays',
  // the overlay window, and the marks its native renderer draws (no event)
  openOverlay: 'open_overlay',
  closeOverlay: 'close_overlay',
  draw: 'draw',
  drawBatch: 'draw_batch',
  pulse: 'pulse',
  text: 'text',
  clearMarks: 'clear_marks',
  forgetSender: 'forget_sender',
  // pointer and keys
  startCursorStream: 'start_cursor_stream',
  stopCursorStream: 'stop_cursor_stream',
  setHotkeys: 'set_hotkeys',
  cursorPosition: 'cursor_position',
  setPointerArea: 'set_pointer_area',
  cursorVisible: 'cursor_visible',
  setSessionActive: 'set_session_active',
  desktopInfo: 'desktop_info',
  // the aim window
  openAim: 'open_aim',
  commitAim: 'commit_aim',
  cancelAim: 'cancel_aim',
  followAim: 'follow_aim',
  // Answered by the host but called by no page; the end-to-end tests use them.
  closeAim: 'close_aim',
  modifiers: 'modifiers',
  clicks: 'clicks',
});

// Host -> page: listen(EVENTS.x, handler).
export const EVENTS = Object.freeze({
  // to the control page
  cursor: 'cursor',
  hotkey: 'hotkey',
  pulseKey: 'pulse-key',
  escapeKey: 'escape-key',
  hotkeysRefused: 'hotkeys-refused',
  aimSet: 'aim-set',
  aimFollow: 'aim-follow',
  // to the aim page
  aimParams: 'aim-params',
  // Sent by the host but heard by no page; the end-to-end tests listen for it.
  aimCancelled: 'aim-cancelled',
});
