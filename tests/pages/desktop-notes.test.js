// What the control page tells the user about this desktop: which way the
// keys work, what to bind where the desktop binds nothing for us, and what
// the overlay costs.
import { describe, expect, test } from 'vitest';
import { escapeAdvice, extensionNotice, keysAdvice, overlayNotice } from '../../pages/assets/control/desktop-notes.js';

const X11 = { session: 'x11', layer_shell: null, portal_shortcuts: false };
const PORTAL = { session: 'wayland', layer_shell: true, portal_shortcuts: true };
const BARE = { session: 'wayland', layer_shell: false, portal_shortcuts: false };
const UNKNOWN_LAYER = { session: 'wayland', layer_shell: null, portal_shortcuts: false };
const gnome = (state, extra = {}) => ({ ...BARE, gnome_extension: state, ...extra });
const INSTALL = 'Install the Vantelo GNOME extension, enable it in Extensions, then log out and in';

const commandsOf = (advice) => advice.commands.map((c) => c.command);

describe('keys on this desktop', () => {
  test.each([
    ['X11', X11, 'x11', []],
    // The portal may bind nothing for an app it cannot name: the commands stay on offer.
    ['Wayland with the portal', PORTAL, 'portal', ['vantelo --arm', 'vantelo --pulse', 'vantelo --escape']],
    ['Wayland without it', BARE, 'commands', ['vantelo --arm', 'vantelo --pulse', 'vantelo --escape']],
    // The host could not say: the X11 texts, as before it could.
    ['no answer', null, 'x11', []],
    [
      'a stray answer',
      { session: 'wayland', portal_shortcuts: 'yes' },
      'commands',
      ['vantelo --arm', 'vantelo --pulse', 'vantelo --escape'],
    ],
  ])('%s', (_, info, way, commands) => {
    const advice = keysAdvice(info);
    expect(advice.way).toBe(way);
    expect(commandsOf(advice)).toEqual(commands);
    expect(advice.text).not.toBe('');
  });

  test('only a Wayland desktop sends the guest to its keyboard settings', () => {
    for (const info of [X11, null]) expect(escapeAdvice(info)).toEqual({ text: '', commands: [] });
    for (const info of [PORTAL, BARE]) expect(commandsOf(escapeAdvice(info))).toEqual(['vantelo --escape']);
  });
});

describe('what the overlay costs', () => {
  test('nothing said where the overlay lets every click through', () => {
    for (const info of [X11, PORTAL, null]) expect(overlayNotice(info)).toBe('');
  });

  test('no layer: clicks to Wayland apps are lost; unknown: they may be', () => {
    expect(overlayNotice(BARE)).toMatch(/are lost/);
    expect(overlayNotice(UNKNOWN_LAYER)).toMatch(/may not reach/);
  });
});

describe("GNOME's Shell extension", () => {
  test('running, it binds the keys for every app: nothing to bind by hand, even with a portal', () => {
    for (const info of [gnome('active', { layer_shell: true }), gnome('active', { portal_shortcuts: true })]) {
      expect(keysAdvice(info)).toEqual({ way: 'extension', text: keysAdvice(X11).text, commands: [] });
      expect(escapeAdvice(info)).toEqual({ text: '', commands: [] });
    }
  });

  test.each([
    ['not installed', gnome('missing'), INSTALL],
    ['switched off', gnome('disabled'), INSTALL],
    ['in error', gnome('error'), INSTALL],
    ['running', gnome('active', { layer_shell: true }), ''],
    ['not GNOME', BARE, ''],
    ['an X11 session naming a state', { ...X11, gnome_extension: 'missing' }, ''],
    ['a state this page does not know', gnome('sleeping'), ''],
    ['no answer', null, ''],
  ])('%s', (_, info, notice) => {
    expect(extensionNotice(info)).toBe(notice);
  });

  test('without it the keys and the overlay are as on any desktop without a layer', () => {
    expect(keysAdvice(gnome('missing')).way).toBe('commands');
    expect(overlayNotice(gnome('disabled'))).toBe(overlayNotice(BARE));
  });
});
