// The aim window on the real program: a drag gives the control page the
// global box; Escape and the window manager's close request cancel; each hides
// the window. Also the windows' context menus: none on the aim page, only the
// edit actions in a text field of the control page.
import { beforeAll, describe, expect, test } from 'vitest';
import { waitFor } from './support/app.js';
import { useApp } from './support/use-app.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = useApp({ width: 1440, height: 900 });

beforeAll(async () => {
  await env.app.pages.main.evaluate(`
    window.__aim = [];
    for (const name of ${JSON.stringify([EVENTS.aimSet, EVENTS.aimCancelled])}) {
      window.__VANTELO__.listen(name, (p) => window.__aim.push([name, p]));
    }
    true`);
  // A pointer event our window listener saw has been through the page's
  // handlers by the time we can ask: the page's were added first.
  await env.app.pages.aim.evaluate(`
    window.__pointer = [];
    for (const type of ['pointerdown', 'pointermove'])
      addEventListener(type, (e) => window.__pointer.push([type, e.clientX, e.clientY]));
    true`);
});

const aimVisible = async () =>
  (await env.app.xdotool('search', '--onlyvisible', '--name', '^Set the aim area$').catch(() => '')).trim() !== '';
const aimEvents = () => env.app.pages.main.evaluate('window.__aim.splice(0)');

// Opens the aim window over `args` and waits until its page is ready for a
// drag: it has taken the opening's aim-params and measures the window's size.
async function openAim(args) {
  const opened = await env.app.aimOpenings();
  expect(await env.app.pages.main.invoke(COMMANDS.openAim, args)).toEqual({ ok: null });
  await waitFor(aimVisible, { what: 'aim window shown' });
  await waitFor(
    () =>
      env.app.pages.aim.evaluate(
        `Number(document.documentElement.dataset.openings) > ${opened} && innerWidth === ${args.w} && innerHeight === ${args.h}`,
      ),
    { what: 'the aim page to take its opening' },
  );
}

// Drags with the real pointer on the aim window whose corner is at `origin`:
// presses at the first of `points` (X pixels), moves through the others,
// each seen by the page before the next, and lets go at the last.
async function dragOnAim(origin, points) {
  const aim = env.app.pages.aim;
  const seen = (type, [x, y]) =>
    waitFor(
      () =>
        aim.evaluate(
          `window.__pointer.some(([t, x, y]) => t === '${type}' && x === ${x - origin.x} && y === ${y - origin.y})`,
        ),
      { what: `${type} at (${x}, ${y}) on the aim page` },
    );
  await aim.evaluate('window.__pointer = []; true');
  const [first, ...rest] = points;
  await env.app.xdotool('mousemove', String(first[0]), String(first[1]), 'mousedown', '1');
  await seen('pointerdown', first);
  for (const point of rest) {
    await env.app.xdotool('mousemove', String(point[0]), String(point[1]));
    await seen('pointermove', point);
  }
  await env.app.xdotool('mouseup', '1');
}

describe('aim window', () => {
  test('a drag on the aim window gives the control page the box in global points', async () => {
    // The window sits at (100, 50): the page adds that origin to what it measured.
    await openAim({ x: 100, y: 50, w: 1200, h: 800, ratio: 0 });
    expect(await env.app.windowGeometry('Set the aim area')).toMatchObject({ x: 100, y: 50, w: 1200, h: 800 });
    expect(env.app.log()).toMatch(/open_aim: 1200x800 at \(100,50\), ratio 0\n[^\n]*open_aim: shown\n/);
    await dragOnAim({ x: 100, y: 50 }, [
      [200, 150],
      [300, 250],
      [450, 350],
      [600, 450],
    ]);
    const events = await waitFor(
      async () => {
        const e = await env.app.pages.main.evaluate('window.__aim.slice()');
        return e.length ? e : null;
      },
      { what: 'aim-set' },
    );
    expect(events).toEqual([[EVENTS.aimSet, { x: 200, y: 150, w: 400, h: 300 }]]);
    await aimEvents();
    await waitFor(async () => !(await aimVisible()), { what: 'aim window hidden' });
    expect(env.app.log()).toMatch(/\[INFO\] close_aim\n/);
  });

  test('Escape cancels and hides the window', async () => {
    await openAim({ x: 0, y: 0, w: 1440, h: 900, ratio: 1.6 });
    await waitFor(() => env.app.pages.aim.evaluate('document.hasFocus()'), {
      what: 'the aim page to have the keyboard',
    });
    await env.app.xdotool('key', 'Escape');
    await waitFor(async () => (await env.app.pages.main.evaluate('window.__aim.length')) > 0, {
      what: 'aim-cancelled',
    });
    expect(await aimEvents()).toEqual([[EVENTS.aimCancelled, null]]);
    await waitFor(async () => !(await aimVisible()), { what: 'aim window hidden' });
  });

  test('a close request from the window manager cancels like Escape', async () => {
    await openAim({ x: 0, y: 0, w: 1440, h: 900, ratio: 0 });
    const aim = await env.app.windowGeometry('Set the aim area');
    await env.app.x11(process.env.X11_CLOSE_REQUEST, aim.id);
    await waitFor(async () => (await env.app.pages.main.evaluate('window.__aim.length')) > 0, {
      what: 'aim-cancelled',
    });
    expect(await aimEvents()).toEqual([[EVENTS.aimCancelled, null]]);
    await waitFor(async () => !(await aimVisible()), { what: 'aim window hidden' });
    expect(env.app.child.exitCode).toBeNull();
    // The window still serves the next aim.
    await openAim({ x: 10, y: 10, w: 800, h: 600, ratio: 0 });
    expect(await env.app.pages.main.invoke(COMMANDS.closeAim)).toEqual({ ok: null });
    await waitFor(async () => !(await aimVisible()), { what: 'aim window hidden again' });
    expect(await aimEvents()).toEqual([]);
  });

  test('commit_aim passes numbers through unchanged; close_aim on a hidden window succeeds', async () => {
    expect(await env.app.pages.main.invoke(COMMANDS.commitAim, { x: 100.5, y: -20, w: 640.25, h: 400 })).toEqual({
      ok: null,
    });
    await waitFor(async () => (await env.app.pages.main.evaluate('window.__aim.length')) > 0, { what: 'aim-set' });
    expect(await aimEvents()).toEqual([[EVENTS.aimSet, { x: 100.5, y: -20, w: 640.25, h: 400 }]]);
    expect(await env.app.pages.main.invoke(COMMANDS.closeAim)).toEqual({ ok: null });
  });
});

// Windows the X server shows, menus included: a context menu is an
// override-redirect window of its own.
async function shownWindows() {
  const out = await env.app.xdotool('search', '--all', '--onlyvisible', '--name', '').catch(() => '');
  return out.trim().split('\n').filter(Boolean).sort();
}

// No --sync: it waits for the pointer to move, forever when it is already there.
async function rightClickAt(x, y) {
  await env.app.xdotool('mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '3');
}

describe('context menus', () => {
  test('a right click on the aim window opens no menu: keys still reach the page and the origin holds', async () => {
    await openAim({ x: 100, y: 50, w: 1200, h: 800, ratio: 0 });
    const aim = env.app.pages.aim;
    await aim.evaluate(`
      window.__seen = { menus: 0, keys: [] };
      addEventListener('contextmenu', () => window.__seen.menus++);
      addEventListener('keydown', (e) => window.__seen.keys.push(e.key));
      true`);
    const before = await shownWindows();
    await rightClickAt(300, 250);
    await waitFor(() => aim.evaluate('window.__seen.menus === 1'), { what: 'the right click on the aim page' });
    // An open menu would take the keyboard: the page hearing the key shows
    // that none came up. Down and Return would have picked an entry, such as
    // Reload, which would have emptied the page's origin.
    await env.app.xdotool('key', 'Down', 'Down', 'Return', 'x');
    await waitFor(() => aim.evaluate('window.__seen.keys.includes("x")'), { what: 'keys on the aim page' });
    expect(await aim.evaluate('window.__seen.keys')).toEqual(['ArrowDown', 'ArrowDown', 'Enter', 'x']);
    expect(await shownWindows()).toEqual(before);

    await dragOnAim({ x: 100, y: 50 }, [
      [200, 150],
      [300, 250],
      [450, 350],
      [600, 450],
    ]);
    await waitFor(async () => (await env.app.pages.main.evaluate('window.__aim.length')) > 0, { what: 'aim-set' });
    expect(await aimEvents()).toEqual([[EVENTS.aimSet, { x: 200, y: 150, w: 400, h: 300 }]]);
    await waitFor(async () => !(await aimVisible()), { what: 'aim window hidden' });
  });

  test('the control page offers cut, copy, paste and select all in a text field, and no menu elsewhere', async () => {
    const main = env.app.pages.main;
    const [at, label] = await main.evaluate(`(() => {
      document.getElementById('text-step').hidden = false;
      const field = document.getElementById('composer');
      field.value = 'hello menu';
      field.focus();
      field.setSelectionRange(2, 2);
      window.__seen = { menus: 0, keys: [] };
      addEventListener('contextmenu', () => window.__seen.menus++);
      addEventListener('keydown', (e) => window.__seen.keys.push(e.key));
      const middle = (r) => ({ x: r.x + Math.min(12, r.width / 2), y: r.y + r.height / 2 });
      return [middle(field.getBoundingClientRect()), middle(document.querySelector('label[for="composer"]').getBoundingClientRect())];
    })()`);
    const control = await env.app.windowGeometry('Vantelo');
    const before = await shownWindows();

    // Off the field: no menu takes the keyboard, as on the aim page.
    await rightClickAt(control.x + label.x, control.y + label.y);
    await waitFor(() => main.evaluate('window.__seen.menus === 1'), { what: 'the right click on the label' });
    await env.app.xdotool('key', 'x');
    await waitFor(() => main.evaluate('window.__seen.keys.includes("x")'), { what: 'the key on the control page' });
    expect(await shownWindows()).toEqual(before);
    // Opens the field's menu and picks the entry whose underlined letter is `key`.
    async function choose(key) {
      await rightClickAt(control.x + at.x, control.y + at.y);
      await waitFor(async () => (await shownWindows()).length > before.length, { what: 'the field menu' });
      await env.app.xdotool('key', key);
      await waitFor(async () => (await shownWindows()).length === before.length, { what: 'the menu to close' });
    }
    const field = (expression) =>
      main.evaluate(`(() => { const f = document.getElementById('composer'); return ${expression}; })()`);

    await choose('a');
    await waitFor(() => field('f.selectionStart === 0 && f.selectionEnd === f.value.length'), { what: 'all selected' });
    const text = await field('f.value');
    expect(text).toBe('hello menu');
    await choose('c');
    await field(`(f.value = '', f.dispatchEvent(new Event('input')), true)`);
    await choose('p');
    await waitFor(() => field(`f.value === ${JSON.stringify(text)}`), { what: 'the pasted text' });
  });
});
