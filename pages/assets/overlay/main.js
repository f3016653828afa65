// The overlay page: listens for drawing events, keeps the state, and runs an
// animation loop only while something is left to draw, so an idle overlay
// costs nothing. It never calls a command.
import { listen } from '../shared/bridge.js';
import { fitCanvas } from '../shared/canvas.js';
import { EVENTS } from '../shared/host-names.js';
import { drawFrame } from './draw.js';
import { advanceFrame } from './frame.js';
import {
  applyClearMarks,
  applyPulse,
  applyText,
  applyWisp,
  createOverlayState,
  setViewport,
  startLoop,
} from './model.js';

const canvas = document.getElementById('c');
const ctx = canvas.getContext('2d');
const state = createOverlayState();

function resize() {
  setViewport(state, window.innerWidth, window.innerHeight);
  fitCanvas(canvas, ctx, { width: state.width, height: state.height }, window.devicePixelRatio);
}

function onFrame(T) {
  const alive = advanceFrame(state, T);
  // Ask for the next frame before drawing, so a drawing fault cannot leave the
  // loop marked running with no frame coming.
  if (alive) requestAnimationFrame(onFrame);
  drawFrame(ctx, state, T);
}

function wake() {
  if (startLoop(state, performance.now())) requestAnimationFrame(onFrame);
}

resize();
window.addEventListener('resize', resize);

listen(EVENTS.wisp, (payload) => applyWisp(state, payload) && wake());
listen(EVENTS.pulse, (payload) => applyPulse(state, payload, performance.now()) && wake());
listen(EVENTS.text, (payload) => applyText(state, payload, performance.now()) && wake());
listen(EVENTS.clearMarks, () => applyClearMarks(state) && wake());
