// What the control window shows and tells: the Connect button's live faces,
// the settings path line, what a screen reader is given, and the guest's new
// notes when the inbox is below the fold of a 480 × 800 window.
import { describe, expect, test } from 'vitest';
import { openControl, playRelay, scriptSockets } from './control-harness.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const env = usePagesInBrowser();

const CODE = 'QWE567RSTU';

function open(role, options = {}) {
  return openControl(env.browser, env.server.url, {
    settings: { role, code: CODE, display: '2' },
    initScripts: [[scriptSockets]],
    ...options,
  });
}

function connectLook(control) {
  return control.tab.$eval('#connect', (b) => {
    const style = getComputedStyle(b);
    return { background: style.backgroundColor, color: style.color, border: style.borderTopColor };
  });
}

describe('the Connect button', () => {
  test.each([
    { scheme: 'light', redDeep: 'rgb(201, 37, 29)' },
    { scheme: 'dark', redDeep: 'rgb(240, 82, 74)' },
  ])('in the $scheme scheme "Disconnect" is drawn apart from a disabled button', async ({ scheme, redDeep }) => {
    const control = await open('point', { colorScheme: scheme });
    await control.tab.fill('#code', '');
    expect(await control.connection()).toMatchObject({ face: 'Connect', disabled: true });
    const disabled = await connectLook(control);
    await control.tab.fill('#code', CODE);
    await control.click('#connect');
    expect(await control.connection()).toMatchObject({ face: 'Disconnect', on: true, disabled: false });
    // Move the pointer away so the resting look is read, not the hover.
    await control.tab.mouse.move(0, 0);
    const live = await connectLook(control);
    expect(live.border).toBe('rgb(226, 52, 43)');
    expect(live.color).toBe(redDeep);
    expect(live.background).not.toBe(disabled.background);
    expect(live.color).not.toBe(disabled.color);
    await control.close();
  });
});

describe('the settings path line', () => {
  test('only the path breaks anywhere; the words around it break between words', async () => {
    const path = '/home/ada.lovelace.with.a.long.name/.config/com.quorbel.vantelo/settings.json';
    const control = await open('point', { answers: { [COMMANDS.settingsFile]: { ok: path } } });
    await control.click('#keys-fold summary');
    for (let width = 420; width <= 480; width += 6) {
      await control.tab.setViewportSize({ width, height: 800 });
      const line = await control.tab.$eval('#settings-path', (span) => {
        const p = span.parentElement;
        const broken = [];
        // Each word outside the path, measured on its own: one box per line it covers.
        for (const node of p.childNodes) {
          if (node.nodeType !== Node.TEXT_NODE) continue;
          for (const match of node.textContent.matchAll(/\S+/g)) {
            const range = document.createRange();
            range.setStart(node, match.index);
            range.setEnd(node, match.index + match[0].length);
            if (range.getClientRects().length > 1) broken.push(match[0]);
          }
        }
        return { broken, overflows: p.scrollWidth > p.clientWidth };
      });
      expect(line, `at ${width} px`).toEqual({ broken: [], overflows: false });
    }
    await control.close();
  });
});

describe('what a screen reader is given', () => {
  test('each choice is a labelled group whose chosen button is pressed', async () => {
    const control = await open('point');
    await control.click('#keys-fold summary');
    for (const [group, chosen] of [
      ['Which side are you on?', /I’m pointing/],
      ['How you point', /Tap to arm/],
      ['How you pulse', /A key/],
      ['Finished notes', /Stay/],
    ]) {
      const buttons = control.tab.getByRole('group', { name: group, exact: true }).getByRole('button');
      expect(await buttons.count(), group).toBe(2);
      const pressed = control.tab
        .getByRole('group', { name: group, exact: true })
        .getByRole('button', { pressed: true });
      expect(await pressed.textContent(), group).toMatch(chosen);
    }
    await control.close();
  });

  test('the status, the armed state, the click-through hint and the copy buttons are live regions', async () => {
    const guest = await open('view');
    const host = await open('point');
    const live = (control, selector) =>
      control.tab.$eval(
        selector,
        (e) => e.getAttribute('role') === 'status' || e.getAttribute('aria-live') === 'polite',
      );
    for (const [control, selector] of [
      [host, '#status-text'],
      [host, '#armed'],
      [host, '#copy-code'],
      [host, '#diag'],
      [guest, '#test-overlay-hint'],
    ]) {
      expect(await live(control, selector), selector).toBe(true);
    }
    // What changes inside them is what is heard: the status text, not the round trip.
    expect(await host.tab.$eval('#rtt', (e) => e.closest('[role="status"], [aria-live]'))).toBe(null);
    await guest.close();
    await host.close();
  });
});

describe('new notes below the fold', () => {
  const note = (m, s) => ({ k: 'txt', m, x: 0.5, y: 0.5, s, end: 1, keep: 1 });
  const deliver = (guest, message) => playRelay(guest, 1, 'message', message);

  // The badge's text, or null while it is hidden or outside the window.
  const badge = (guest) =>
    guest.tab.$eval('#inbox-new', (b) => {
      const box = b.getBoundingClientRect();
      const inWindow = box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0;
      return !b.hidden && inWindow ? b.textContent : null;
    });

  const newestInView = (guest) =>
    guest.tab.evaluate(() => {
      const box = document.querySelector('#inbox .note').getBoundingClientRect();
      const view = document.querySelector('main').getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom;
    });

  async function joinedGuest() {
    const guest = await open('view');
    await guest.click('#connect');
    await playRelay(guest, 1, 'welcome');
    await guest.waitFor(() => !document.getElementById('guest-live').hidden);
    return guest;
  }

  test('are counted at the top without moving the page, and the count brings the inbox into view', async () => {
    const guest = await joinedGuest();
    await guest.tab.$eval('main', (m) => (m.scrollTop = 40));

    await deliver(guest, note('t1', 'first'));
    expect(await newestInView(guest)).toBe(false);
    expect(await badge(guest)).toBe('1 new note below');
    await deliver(guest, note('t1', 'first, edited'));
    await deliver(guest, note('t2', 'second'));
    expect(await badge(guest)).toBe('2 new notes below');
    expect(await guest.tab.$eval('main', (m) => m.scrollTop)).toBe(40);

    await guest.click('#inbox-new');
    expect(await newestInView(guest)).toBe(true);
    expect(await badge(guest)).toBe(null);

    // With the inbox in view a new note is simply seen.
    await deliver(guest, note('t3', 'third'));
    expect(await badge(guest)).toBe(null);
    expect(guest.errors).toEqual([]);
    await guest.close();
  });

  test('scrolling to the inbox clears the count, and so does choosing to point', async () => {
    const guest = await joinedGuest();
    await deliver(guest, note('t1', 'first'));
    expect(await badge(guest)).toBe('1 new note below');
    await guest.tab.$eval('main', (m) => (m.scrollTop = m.scrollHeight));
    await guest.waitFor(() => document.getElementById('inbox-new').hidden);

    await guest.tab.$eval('main', (m) => (m.scrollTop = 0));
    await deliver(guest, note('t2', 'another'));
    expect(await badge(guest)).toBe('1 new note below');
    await guest.click('#connect');
    await guest.click('[data-role="point"]');
    expect(await badge(guest)).toBe(null);
    await guest.close();
  });
});

describe('the diagnostics button', () => {
  test('reads "Copied" for 2000 ms from the answer, however long the answer took', async () => {
    const control = await open('view', {
      hold: [COMMANDS.diagnostics],
      clock: true,
      permissions: ['clipboard-read', 'clipboard-write'],
    });
    await control.holdClock();
    await control.click('#diag');
    await control.tab.clock.runFor(3000);
    expect(await control.text('diag')).toBe('Copy diagnostics');
    await control.answerHeld(COMMANDS.diagnostics);
    await control.waitFor(() => document.getElementById('diag').textContent === 'Copied');
    await control.tab.clock.runFor(1999);
    expect(await control.text('diag')).toBe('Copied');
    await control.tab.clock.runFor(1);
    expect(await control.text('diag')).toBe('Copy diagnostics');
    await control.close();
  });
});
