// The aim window's page: the host drags a box over the dimmed display and the
// box goes back to the native side in global screen points.
import { invoke, listen } from '../shared/bridge.js';
import { fitCanvas } from '../shared/canvas.js';
import { COMMANDS, EVENTS } from '../shared/host-names.js';
import { drawAim } from './draw.js';
import { AimSession } from './session.js';

const canvas = document.getElementById('c');
const ctx = canvas.getContext('2d');
const session = new AimSession();

function viewport() {
  return { width: window.innerWidth, height: window.innerHeight };
}

function redraw() {
  drawAim(ctx, session, viewport());
}

function resize() {
  fitCanvas(canvas, ctx, viewport(), window.devicePixelRatio);
  redraw();
}

// Neither call is awaited: the native side hides the window, and there is
// nobody on this page to tell about a failure.
function send(name, args) {
  invoke(name, args).catch(() => {});
}

function pointAt(event) {
  return { x: event.clientX, y: event.clientY };
}

// Move and up listeners exist only while a drag lasts, so a stray move or a
// release that began elsewhere never touches the session.
function startDragListening() {
  window.addEventListener('pointermove', onPointerMove);
  window.addEventListener('pointerup', onPointerUp);
}

function stopDragListening() {
  window.removeEventListener('pointermove', onPointerMove);
  window.removeEventListener('pointerup', onPointerUp);
}

// Only the main button aims: a right or middle press is someone reaching for
// a menu or a scroll, not drawing a box.
function onPointerDown(event) {
  if (event.button !== 0) return;
  session.press(pointAt(event));
  startDragListening();
  redraw();
}

function onPointerMove(event) {
  if (session.drag(pointAt(event), viewport())) redraw();
}

function onPointerUp() {
  stopDragListening();
  const rect = session.release();
  redraw();
  if (rect) send(COMMANDS.commitAim, rect);
}

function onKeyDown(event) {
  if (event.key !== 'Escape') return;
  stopDragListening();
  session.abandon();
  send(COMMANDS.cancelAim, {});
}

// How many openings the page has taken, on the root element: whoever opens
// the window can tell when the page is ready for that opening's drag.
let openings = 0;

listen(EVENTS.aimParams, (payload) => {
  stopDragListening();
  session.reset(payload);
  redraw();
  openings += 1;
  document.documentElement.dataset.openings = String(openings);
});

window.addEventListener('pointerdown', onPointerDown);
window.addEventListener('keydown', onKeyDown);
window.addEventListener('resize', resize);
resize();
document.documentElement.dataset.openings = '0';
