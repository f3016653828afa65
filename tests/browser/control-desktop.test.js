// What the control page says about this desktop (the keys fold, the guest's
// escape, the overlay's cost) and how it answers the actions that come from
// outside: `vantelo --arm` and `--escape`, or the desktop's own shortcuts.
import { describe, expect, test } from 'vitest';
import { freshCode, openControl, usePagesWithRelay } from './control-harness.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = usePagesWithRelay();

const WAYLAND_BARE = { session: 'wayland', layer_shell: false, portal_shortcuts: false };
const WAYLAND_PORTAL = { session: 'wayland', layer_shell: true, portal_shortcuts: true };
const X11 = { session: 'x11', layer_shell: null, portal_shortcuts: false };
const GNOME_WITHOUT_EXTENSION = { ...WAYLAND_BARE, gnome_extension: 'disabled' };
const GNOME_WITH_EXTENSION = {
  session: 'wayland',
  layer_shell: true,
  portal_shortcuts: false,
  gnome_extension: 'active',
};

async function joinAs(role, desktop, code = freshCode()) {
  const control = await openControl(env.browser, env.server.url, {
    settings: { role, code, display: '2' },
    answers: { [COMMANDS.desktopInfo]: { ok: desktop } },
  });
  await control.click('#connect');
  await control.waitFor(() => document.getElementById('dot').className === 'dot on');
  return control;
}

// The commands shown in a list, as the user reads them: label and command.
const shownCommands = (control, id) =>
  control.tab.evaluate(
    (i) =>
      [...document.getElementById(i).querySelectorAll('.action-command')].map((row) => [
        row.querySelector('.lbl').textContent,
        row.querySelector('code').textContent,
        row.querySelector('button').textContent,
      ]),
    id,
  );

describe('what this desktop allows', () => {
  test('Wayland without the portal: the fold lists the commands to bind, each copyable', async () => {
    const host = await joinAs('point', WAYLAND_BARE);
    await host.click('#keys-fold summary');
    expect(await host.tab.$eval('#keys-fold', (fold) => fold.dataset.way)).toBe('commands');
    expect(await host.text('desktop-keys-hint')).toMatch(/keyboard settings/);
    expect(await shownCommands(host, 'desktop-keys-commands')).toEqual([
      ['Arm', 'vantelo --arm', 'Copy'],
      ['Pulse', 'vantelo --pulse', 'Copy'],
      ['Stop pointing', 'vantelo --escape', 'Copy'],
    ]);
    expect(await host.tab.isVisible('#desktop-keys-commands code >> nth=0')).toBe(true);
    await host.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.server.url });
    await host.click('#desktop-keys-commands .action-command:nth-child(2) button');
    await host.waitFor(
      () =>
        document.querySelector('#desktop-keys-commands .action-command:nth-child(2) button').textContent === 'Copied',
    );
    expect(await host.tab.evaluate(() => navigator.clipboard.readText())).toBe('vantelo --pulse');
    expect(await host.text('desktop-overlay-note')).toMatch(/are lost/);
    expect(host.errors).toEqual([]);
    await host.close();
  });

  test.each([
    ['X11', X11, 'x11', 0],
    ['Wayland with the portal', WAYLAND_PORTAL, 'portal', 3],
  ])('%s: nothing said about the overlay', async (_, desktop, way, commands) => {
    const host = await joinAs('point', desktop);
    expect(await host.tab.$eval('#keys-fold', (fold) => fold.dataset.way)).toBe(way);
    expect(await host.text('desktop-keys-hint')).not.toBe('');
    expect(await shownCommands(host, 'desktop-keys-commands')).toHaveLength(commands);
    expect(await host.text('desktop-overlay-note')).toBe('');
    expect(await host.text('desktop-extension-note')).toBe('');
    await host.close();
  });

  test("GNOME without the Shell extension: what to do about it, beside the overlay's cost", async () => {
    const host = await joinAs('point', GNOME_WITHOUT_EXTENSION);
    expect(await host.text('desktop-extension-note')).toBe(
      'Install the Vantelo GNOME extension, enable it in Extensions, then log out and in',
    );
    expect(await host.text('desktop-overlay-note')).toMatch(/are lost/);
    expect(await host.tab.$eval('#keys-fold', (fold) => fold.dataset.way)).toBe('commands');
    await host.close();
  });

  test('GNOME with the Shell extension: nothing to do; a key it would not bind shows as a key error', async () => {
    const host = await joinAs('point', GNOME_WITH_EXTENSION);
    expect(await host.text('desktop-extension-note')).toBe('');
    expect(await host.text('desktop-overlay-note')).toBe('');
    expect(await host.tab.$eval('#keys-fold', (fold) => fold.dataset.way)).toBe('extension');
    const refusal = 'Alt+Shift+B is already taken by the desktop or another program: choose another key';
    await host.emit(EVENTS.hotkeysRefused, { message: refusal });
    await host.waitForStatus(refusal);
    await host.close();
  });
});

describe('actions from outside the app', () => {
  test('a guest: the arm action leaves the visit alone, the escape action ends it', async () => {
    const guest = await joinAs('view', WAYLAND_BARE);
    await guest.waitFor(() => !document.getElementById('guest-live').hidden);
    expect(await shownCommands(guest, 'guest-escape-commands')).toEqual([
      ['Close and leave', 'vantelo --escape', 'Copy'],
    ]);

    // Events are handled in order, each at once: had the arm action ended the
    // visit, the page would say so before the escape action below arrives.
    await guest.emit(EVENTS.hotkey, { action: 'arm' });
    expect((await guest.connection()).status).toBe('Connected');

    await guest.emit(EVENTS.escapeKey, null);
    await guest.waitForStatus('Overlay closed with the hotkey');
    expect(await guest.hidden('guest-live')).toBe(true);
    expect(await guest.logLines()).toContain(
      'warn: guest asked to escape from outside the app — closing the overlay and disconnecting',
    );
    expect((await guest.logLines()).join('\n')).not.toMatch(/guest pressed the escape hotkey/);
    await guest.close();
  });

  test('a host: the arm action flips arming, the escape action only disarms', async () => {
    const host = await joinAs('point', WAYLAND_BARE);
    const armed = () => host.text('armed-text');
    await host.emit(EVENTS.hotkey, { action: 'arm' });
    expect(await armed()).toBe('Pointing — they can see the wisp');
    await host.emit(EVENTS.escapeKey, null);
    expect(await armed()).toBe('Not pointing');
    await host.emit(EVENTS.escapeKey, null);
    expect(await armed()).toBe('Not pointing');
    expect((await host.connection()).status).not.toBe('Not connected');
    await host.close();
  });
});
