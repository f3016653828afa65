// The guest's click-through test on the control page in Chromium: arming, the
// ticks and their cursor readings, the end after 10 s, the 5 s limit on the
// open, and the refusal while joined. The page clock runs only when told, and
// the fake host holds chosen commands until the test answers them.
import { describe, expect, test } from 'vitest';
import { freshCode, openControl, usePagesWithRelay } from './control-harness.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const env = usePagesWithRelay();

const IDLE = 'Test click-through';
const STAYED_VISIBLE =
  "Closed automatically. Cursor stayed visible. If your desktop took the click, it's fully click-through.";
const WENT_HIDDEN = 'Closed automatically. The cursor went invisible during the test — see Copy diagnostics.';
const RIGHT = { x: 1440, y: 0, w: 1280.4, h: 799.6 };

// A guest page on display RIGHT whose clock stands still from here on, with
// every hint text it shows recorded.
async function openGuest(options = {}) {
  const control = await openControl(env.browser, env.server.url, {
    settings: { role: 'view', code: 'QWE567RSTU', display: '2' },
    clock: true,
    ...options,
  });
  await control.holdClock();
  await control.tab.evaluate(() => {
    window.__hints = [];
    new MutationObserver(() => window.__hints.push(document.getElementById('test-overlay-hint').textContent)).observe(
      document.getElementById('test-overlay-hint'),
      { childList: true, characterData: true, subtree: true },
    );
  });
  return control;
}

function button(control) {
  return control.tab.$eval('#test-overlay', (b) => ({ label: b.textContent, disabled: b.disabled }));
}

async function hints(control) {
  const all = await control.tab.evaluate(() => window.__hints);
  return all.filter((text, i) => text !== all[i - 1]);
}

function waitForHint(control, text) {
  return control.waitFor((t) => document.getElementById('test-overlay-hint').textContent === t, text);
}

const tickText = (n, cursor) => `Try clicking your desktop now.${cursor} Closes in ${n}s.`;
const CURSOR = { true: ' Cursor: visible.', false: ' Cursor: HIDDEN.' };

describe('a full test', () => {
  const visible = { ok: true };
  const hidden = { ok: false };
  const unknown = { ok: null };
  const failing = { error: 'cursor state unavailable' };
  test.each([
    ['the cursor visible throughout', Array(10).fill(visible), STAYED_VISIBLE],
    [
      'one hidden reading among visible ones',
      [visible, visible, visible, hidden, ...Array(6).fill(visible)],
      WENT_HIDDEN,
    ],
    ['a hidden reading at the last tick', [...Array(9).fill(visible), hidden], WENT_HIDDEN],
    ['a platform that cannot tell', Array(10).fill(unknown), STAYED_VISIBLE],
    ['cursor_visible failing every time', Array(10).fill(failing), STAYED_VISIBLE],
    [
      'answers that are not a flag',
      [{ ok: 0 }, { ok: 'hidden' }, { ok: {} }, ...Array(7).fill(unknown)],
      STAYED_VISIBLE,
    ],
  ])('with %s: ten ticks counting down, then the end text and the overlay closes', async (_name, readings, end) => {
    const guest = await openGuest();
    await guest.hold(COMMANDS.cursorVisible);
    await guest.click('#test-overlay');
    expect(await button(guest)).toEqual({ label: 'Testing…', disabled: true });

    const expected = ['Arming…'];
    for (const [i, reading] of readings.entries()) {
      const n = 10 - i;
      if (i > 0) await guest.tab.clock.runFor(1000);
      await guest.answerHeld(COMMANDS.cursorVisible, reading);
      const text = tickText(n, CURSOR[String(reading.ok)] ?? '');
      await waitForHint(guest, text);
      expected.push(text);
    }
    // The end comes 10 s after the open, not a moment before.
    await guest.tab.clock.runFor(999);
    expect(await button(guest)).toEqual({ label: 'Testing…', disabled: true });
    expect(await guest.calls(COMMANDS.closeOverlay)).toEqual([]);
    await guest.tab.clock.runFor(1);
    await waitForHint(guest, end);
    expected.push(end);
    expect(await hints(guest)).toEqual(expected);
    expect(await button(guest)).toEqual({ label: IDLE, disabled: false });
    expect((await guest.calls(COMMANDS.openOverlay)).map((c) => c.args)).toEqual([RIGHT]);
    expect(await guest.calls(COMMANDS.closeOverlay)).toHaveLength(1);

    // Nothing runs on after the end.
    await guest.tab.clock.runFor(5000);
    expect(await guest.calls(COMMANDS.cursorVisible)).toHaveLength(10);
    expect(await guest.heldCount()).toBe(0);
    expect(await guest.text('test-overlay-hint')).toBe(end);
    expect(guest.errors).toEqual([]);
    await guest.close();
  });

  test('readings that arrive after the end write nothing and do not count in the next test', async () => {
    const guest = await openGuest();
    await guest.hold(COMMANDS.cursorVisible);
    await guest.click('#test-overlay');
    await guest.waitFor(() => window.__vanteloTestHost.held.length === 1);
    // No reading comes back while the clock runs to the end.
    await guest.tab.clock.runFor(10_000);
    await waitForHint(guest, STAYED_VISIBLE);
    expect(await guest.calls(COMMANDS.cursorVisible)).toHaveLength(10);
    expect(await hints(guest)).toEqual(['Arming…', STAYED_VISIBLE]);

    // The old test's hidden readings arrive once a new test is under way.
    await guest.click('#test-overlay');
    await guest.waitFor(() => window.__vanteloTestHost.held.length === 11);
    for (let i = 0; i < 10; i++) await guest.answerHeld(COMMANDS.cursorVisible, { ok: false });
    expect(await guest.text('test-overlay-hint')).toBe('Arming…');
    await guest.answerHeld(COMMANDS.cursorVisible, { ok: true });
    await waitForHint(guest, tickText(10, CURSOR.true));
    await guest.tab.clock.runFor(10_000);
    await waitForHint(guest, STAYED_VISIBLE);
    expect((await hints(guest)).slice(2)).toEqual(['Arming…', tickText(10, CURSOR.true), STAYED_VISIBLE]);
    expect(guest.errors).toEqual([]);
    await guest.close();
  });
});

describe('arming that fails', () => {
  test.each([
    ['the overlay cannot be opened', { error: 'no such screen' }, 'Overlay failed to arm: no such screen'],
    ['the overlay never answers', 'hold', 'Overlay failed to arm: Error: open_overlay did not respond within 5000ms'],
  ])('when %s the hint says so and the button is usable again', async (_name, answer, text) => {
    const guest = await openGuest(answer === 'hold' ? {} : { answers: { [COMMANDS.openOverlay]: answer } });
    if (answer === 'hold') await guest.hold(COMMANDS.openOverlay);
    await guest.click('#test-overlay');
    if (answer === 'hold') {
      await waitForHint(guest, 'Arming…');
      await guest.tab.clock.runFor(4999);
      expect(await guest.text('test-overlay-hint')).toBe('Arming…');
      expect(await button(guest)).toEqual({ label: 'Testing…', disabled: true });
      await guest.tab.clock.runFor(1);
    }
    await waitForHint(guest, text);
    expect(await hints(guest)).toEqual(['Arming…', text]);
    expect(await button(guest)).toEqual({ label: IDLE, disabled: false });
    expect((await guest.calls(COMMANDS.openOverlay)).map((c) => c.args)).toEqual([RIGHT]);
    await guest.tab.clock.runFor(15_000);
    expect(await guest.calls(COMMANDS.cursorVisible)).toEqual([]);
    expect(await guest.calls(COMMANDS.closeOverlay)).toEqual([]);
    expect(await guest.text('test-overlay-hint')).toBe(text);
    expect(guest.errors).toEqual([]);
    await guest.close();
  });

  test('with no display to test on, a click does nothing', async () => {
    const guest = await openGuest({ answers: { [COMMANDS.displays]: { ok: [] } } });
    await guest.click('#test-overlay');
    await guest.tab.evaluate(() => new Promise((ok) => queueMicrotask(ok)));
    expect(await guest.calls(COMMANDS.openOverlay)).toEqual([]);
    expect(await guest.text('test-overlay-hint')).toBe('');
    expect(await button(guest)).toEqual({ label: IDLE, disabled: false });
    await guest.close();
  });
});

describe('while joined', () => {
  test('the test is refused and opens nothing; after Disconnect it runs', async () => {
    const code = freshCode();
    const guest = await openControl(env.browser, env.server.url, { settings: { role: 'view', code, display: '2' } });
    await guest.click('#connect');
    await guest.waitFor(() => !document.getElementById('guest-live').hidden);
    const opens = (await guest.calls(COMMANDS.openOverlay)).length;

    await guest.click('#test-overlay');
    await waitForHint(guest, 'Disconnect first — the overlay is already in use.');
    expect(await button(guest)).toEqual({ label: IDLE, disabled: false });
    expect(await guest.calls(COMMANDS.openOverlay)).toHaveLength(opens);
    expect(await guest.calls(COMMANDS.cursorVisible)).toEqual([]);

    await guest.click('#connect');
    await guest.waitForStatus('Not connected');
    await guest.click('#test-overlay');
    await guest.waitFor(() => document.getElementById('test-overlay-hint').textContent.startsWith('Try clicking'));
    expect(await guest.calls(COMMANDS.openOverlay)).toHaveLength(opens + 1);
    expect(guest.errors).toEqual([]);
    await guest.close();
  });
});
