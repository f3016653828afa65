// Helpers for driving the aim page in Chromium: opening parameters, real mouse
// drags, recorded commands and pixels read back from the canvas.
import { EVENTS } from '../../pages/assets/shared/host-names.js';

export async function sendParams(tab, payload) {
  await tab.evaluate(([name, p]) => window.__vanteloTestHost.emit(name, p), [EVENTS.aimParams, payload]);
}

// Presses `button` at `from`, moves to `to` in a few steps, and releases
// unless told not to.
export async function drag(tab, from, to, { release = true, button = 'left' } = {}) {
  await tab.mouse.move(from[0], from[1]);
  await tab.mouse.down({ button });
  await tab.mouse.move(to[0], to[1], { steps: 4 });
  if (release) await tab.mouse.up({ button });
}

export async function calls(tab) {
  // Invokes go out after a microtask; let them land before reading.
  return tab.evaluate(() => new Promise((ok) => setTimeout(() => ok(window.__vanteloTestHost.calls), 0)));
}

export async function pixels(tab, points) {
  return tab.evaluate((pts) => {
    const ctx = document.getElementById('c').getContext('2d');
    const scale = ctx.getTransform().a; // canvas pixels per page pixel
    return pts.map(([x, y]) => Array.from(ctx.getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data));
  }, points);
}

// Canvas read-back is unpremultiplied from 8-bit premultiplied values, so
// colours come back a unit or two off.
export function expectColour(expect, actual, [r, g, b, a], where = '') {
  const close = actual.every((v, i) => Math.abs(v - [r, g, b, a][i]) <= 2);
  expect(close, `${where}: got rgba(${actual}) wanted about rgba(${[r, g, b, a]})`).toBe(true);
}

export const DIMMED = [12, 11, 15, 158];
export const CLEAR = [0, 0, 0, 0];
export const BORDER = [226, 52, 43, 242];
export const TICK = [255, 255, 255, 255];
// The label sits on the dimming: rgba(201, 37, 29, 0.95) over rgba(12, 11, 15, 0.62).
export const LABEL_ON_DIM = [195, 36, 29, 250];
