// `vantelo --arm`, `--pulse` and `--escape` against two real running
// instances in one room (a host and a guest, each on its own X display with
// its own home, through the real relay): each reaches the running instance
// through its socket and does what the keys do, and none needs a display.
import { execFile } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { waitFor, webEngineEnv } from './support/app.js';
import { controlText, endVisit, startVisit, enterRoom, waitForControlText } from './support/room.js';
import { vanteloBinary } from './support/app.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const CODE = 'ACT234MNPQ';
const env = { relay: null, hostX: null, guestX: null, host: null, guest: null };

// Runs `vantelo ...args` as the user of `app` would from a desktop shortcut:
// the same home and runtime folder, no display.
function action(app, ...args) {
  const run = { ...webEngineEnv({ display: '', home: app.home, port: 0 }) };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'QTWEBENGINE_REMOTE_DEBUGGING']) delete run[name];
  return new Promise((done) => {
    execFile(vanteloBinary(), args, { env: run, timeout: 30_000 }, (err, stdout, stderr) =>
      done({ code: err ? (err.code ?? err.signal) : 0, stdout, stderr }),
    );
  });
}

const armedText = () => controlText(env.host, 'armed-text');
const ARMED = 'Pointing — they can see the wisp';
// The pulses the guest's control page handed to its overlay.
const pulsesOnGuest = async () => (await env.guest.commandsCalled()).length;

beforeAll(async () => {
  await startVisit(env);
  await env.guest.recordCommands([COMMANDS.pulse]);
  await enterRoom(env.guest, 'view', CODE);
  await waitForControlText(env.guest, 'status-text', 'Connected');
  await enterRoom(env.host, 'point', CODE);
  await waitForControlText(env.host, 'status-text', 'Connected — room is now full');
}, 180_000);

afterAll(() => endVisit(env));

describe('actions for the running instance', { timeout: 120_000 }, () => {
  test('--arm flips the host between pointing and not, and says nothing when done', async () => {
    expect(await armedText()).toBe('Not pointing');
    expect(await action(env.host, '--arm')).toEqual({ code: 0, stdout: '', stderr: '' });
    await waitForControlText(env.host, 'armed-text', ARMED);
    expect(await action(env.host, '--arm')).toMatchObject({ code: 0 });
    await waitForControlText(env.host, 'armed-text', 'Not pointing');
    expect(env.host.log()).toMatch(/asked from outside: arm\n[^]*asked from outside: arm\n/);
  });

  test('--pulse rings on the guest while the host is armed, and not while disarmed', async () => {
    expect(await action(env.host, '--pulse')).toMatchObject({ code: 0 });
    await waitFor(() => /asked from outside: pulse/.test(env.host.log()), { what: 'the pulse to arrive' });
    const before = await pulsesOnGuest();

    await action(env.host, '--arm');
    await waitForControlText(env.host, 'armed-text', ARMED);
    expect(await action(env.host, '--pulse')).toMatchObject({ code: 0 });
    await waitFor(async () => (await pulsesOnGuest()) > before, { what: 'a pulse on the guest overlay' });
    // The disarmed pulse sent nothing: only the armed one arrived.
    expect(await pulsesOnGuest()).toBe(before + 1);
    expect(before).toBe(0);
  });

  test('--escape disarms the host and stays in the room', async () => {
    expect(await armedText()).toBe(ARMED);
    expect(await action(env.host, '--escape')).toMatchObject({ code: 0 });
    await waitForControlText(env.host, 'armed-text', 'Not pointing');
    expect(await controlText(env.host, 'status-text')).toBe('Connected — room is now full');
  });

  test('the guest: --arm leaves the visit alone, --escape closes the overlay and leaves', async () => {
    expect(await action(env.guest, '--arm')).toMatchObject({ code: 0 });
    await waitFor(() => /asked from outside: arm/.test(env.guest.log()), { what: 'the arm to arrive' });
    expect(await controlText(env.guest, 'status-text')).toBe('Connected');

    expect(await action(env.guest, '--escape')).toMatchObject({ code: 0 });
    await waitForControlText(env.guest, 'status-text', 'Overlay closed with the hotkey');
    await waitForControlText(env.host, 'status-text', 'Connected — waiting for them');
    expect(env.guest.child.exitCode).toBeNull();
  });
});
