// Global hotkeys on the real program: real key presses through the X server
// while the control page listens for `hotkey` and `pulse-key`.
import { beforeAll, describe, expect, test } from 'vitest';
import { App, quietPeriod, sleep, waitFor } from './support/app.js';
import { useApp } from './support/use-app.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = useApp();
let main;

const events = () => main.evaluate('window.__keys');
// Presses and releases `combo` and returns the key events that followed.
async function press(combo, { expected = 1 } = {}) {
  const seen = (await events()).length;
  await env.app.xdotool('key', '--clearmodifiers', combo);
  if (expected > 0)
    await waitFor(async () => (await events()).length >= seen + expected, { what: `events of ${combo}` });
  // No event marks the end of a press, so a release that wrongly emits, or a
  // stray second event, can only be caught by its absence for a while.
  await quietPeriod(300);
  return (await events()).slice(seen);
}
const setHotkeys = (arm, pulse) => main.invoke(COMMANDS.setHotkeys, { arm, pulse });
const logLines = (pattern) =>
  env.app
    .log()
    .split('\n')
    .filter((line) => pattern.test(line));

beforeAll(async () => {
  main = env.app.pages.main;
  await main.evaluate(`window.__keys = [];
    for (const name of ${JSON.stringify([EVENTS.hotkey, EVENTS.pulseKey])}) window.__VANTELO__.listen(name, (p) => window.__keys.push([name, p]));
    true`);
});

describe('set_hotkeys', () => {
  test('the default keys: the arm press emits hotkey, the pulse press pulse-key, releases nothing', async () => {
    expect(await setHotkeys('Alt+Shift+A', 'Alt+Shift+B')).toEqual({ ok: null });
    expect(logLines(/hotkeys registered/).at(-1)).toMatch(
      /\[vantelo_lib\]\[INFO\] hotkeys registered: arm=Alt\+Shift\+A pulse=Some\("Alt\+Shift\+B"\)$/,
    );
    expect(await press('alt+shift+a')).toEqual([[EVENTS.hotkey, null]]);
    expect(await press('alt+shift+b')).toEqual([[EVENTS.pulseKey, null]]);
    // Unregistered neighbours stay silent.
    expect(await press('alt+a', { expected: 0 })).toEqual([]);
    expect(await press('ctrl+shift+a', { expected: 0 })).toEqual([]);
  });

  test('NumLock and CapsLock do not stop a shortcut', async () => {
    await env.app.xdotool('key', 'Num_Lock');
    try {
      expect(await press('alt+shift+a')).toEqual([[EVENTS.hotkey, null]]);
      await env.app.xdotool('key', 'Caps_Lock');
      expect(await press('alt+shift+b')).toEqual([[EVENTS.pulseKey, null]]);
      await env.app.xdotool('key', 'Caps_Lock');
    } finally {
      await env.app.xdotool('key', 'Num_Lock');
    }
  });

  test('refusals before registering leave the keys working', async () => {
    expect(await setHotkeys('Alt+Shift+A', 'shift+alt+a')).toEqual({
      error: 'Arm and pulse cannot be the same shortcut',
    });
    expect(await setHotkeys('Alt+Shift+Nope', 'Alt+Shift+B')).toEqual({
      error: "'Alt+Shift+Nope' is not a shortcut this platform can register",
    });
    expect(await setHotkeys('Alt+Shift+A', 'Hyper+B')).toEqual({
      error: "'Hyper+B' is not a shortcut this platform can register",
    });
    expect(await press('alt+shift+a')).toEqual([[EVENTS.hotkey, null]]);
    expect(await press('alt+shift+b')).toEqual([[EVENTS.pulseKey, null]]);
  });

  test('the escape key alone: pulse=None in the log, and the old pulse no longer answers', async () => {
    expect(await setHotkeys('Control+Alt+Shift+G', null)).toEqual({ ok: null });
    expect(logLines(/hotkeys registered/).at(-1)).toMatch(/hotkeys registered: arm=Control\+Alt\+Shift\+G pulse=None$/);
    expect(await press('ctrl+alt+shift+g')).toEqual([[EVENTS.hotkey, null]]);
    expect(await press('alt+shift+b', { expected: 0 })).toEqual([]);
    expect(await press('alt+shift+a', { expected: 0 })).toEqual([]);
  });

  test('a pulse another program holds fails and leaves no shortcut registered', async () => {
    const other = await App.launch({ display: env.x.display });
    try {
      expect(await other.pages.main.invoke(COMMANDS.setHotkeys, { arm: 'Alt+Shift+Q', pulse: null })).toEqual({
        ok: null,
      });
      const refused = await setHotkeys('Alt+Shift+A', 'Alt+Shift+Q');
      expect(refused.error).toMatch(/Alt\+Shift\+Q: another program already holds this shortcut/);
      // Neither the new arm nor the escape key registered before answers now.
      expect(await press('alt+shift+a', { expected: 0 })).toEqual([]);
      expect(await press('ctrl+alt+shift+g', { expected: 0 })).toEqual([]);
      const refusedArm = await setHotkeys('Alt+Shift+Q', null);
      expect(refusedArm.error).toMatch(/another program already holds this shortcut/);
    } finally {
      await other.stop();
      other.cleanup();
    }
    // Once the other program is gone the combination is free again.
    expect(await setHotkeys('Alt+Shift+Q', null)).toEqual({ ok: null });
    expect(await press('alt+shift+q')).toEqual([[EVENTS.hotkey, null]]);
  });
});

describe('exit', () => {
  test('closing the control window with shortcuts, the stream and the activity token held ends with status 0', async () => {
    expect(await setHotkeys('Alt+Shift+A', 'Alt+Shift+B')).toEqual({ ok: null });
    expect(await main.invoke(COMMANDS.startCursorStream)).toEqual({ ok: null });
    expect(await main.invoke(COMMANDS.setSessionActive, { active: true })).toEqual({ ok: null });
    await env.app.xdotool('mousemove', '10', '10', 'mousemove', '20', '20');
    const control = await env.app.windowGeometry('Vantelo');
    await env.app.x11(process.env.X11_CLOSE_REQUEST, control.id);
    const ended = await Promise.race([env.app.exited, sleep(15_000).then(() => ({ code: 'still running' }))]);
    expect(ended).toEqual({ code: 0, signal: null });
  });
});
