// The web overlay's page, as the app ran it before its overlay window painted
// natively: listens for the drawing events, keeps the state, and runs an
// animation loop only while something is left to draw.
import { listen } from '../../../pages/assets/shared/bridge.js';
import { fitCanvas } from '../../../pages/assets/shared/canvas.js';
import { drawFrame } from './draw.js';
import { advanceFrame } from '../../../pages/assets/overlay/frame.js';
import {
  applyClearMarks,
  applyPulse,
  applyText,
  applyWisp,
  createOverlayState,
  setViewport,
  startLoop,
} from '../../../pages/assets/overlay/model.js';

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

listen('wisp', (payload) => applyWisp(state, payload) && wake());
listen('pulse', (payload) => applyPulse(state, payload, performance.now()) && wake());
listen('text', (payload) => applyText(state, payload, performance.now()) && wake());
listen('clear-marks', () => applyClearMarks(state) && wake());
