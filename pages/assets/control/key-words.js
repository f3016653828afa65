// Texts that name modifier keys. The page was first written for macOS, where
// the arm modifier is Option and mouse pulses need Command; other builds map
// those to Alt and Super, and their texts say so.

const MAC = {
  holdTitle: 'Hold ⌥',
  holdHint: 'Only while Option is down.',
  mousePulse: '⌘ + button 4/5',
  mousePulseHint:
    'Hold Command and press button 4 or 5 (button 5 pulses twice, like a right-click did). If nothing happens, your mouse has no side buttons — use a key instead.',
};

const OTHER = {
  holdTitle: 'Hold Alt',
  holdHint: 'Only while Alt is down.',
  mousePulse: 'Super + button 4/5',
  mousePulseHint:
    'Hold Super and press button 4 or 5 (button 5 pulses twice, like a right-click did). If nothing happens, your mouse has no side buttons — use a key instead.',
};

const KEY_PULSE_HINT =
  'A ring on their screen, where the wisp is. A key rather than a click — a click would also land in whatever window is under your cursor.';

export function keyWords(os) {
  return { ...(os === 'macos' ? MAC : OTHER), keyPulseHint: KEY_PULSE_HINT };
}
