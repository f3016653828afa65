// Not part of the app's bundle: the app's overlay window draws natively. The
// overlay's model stays here as plain modules, tested under Node, for another
// JavaScript renderer of the same picture.
//
// One animation frame's worth of state change, at frame time T. Drawing is
// separate (draw.js) and reads only what this leaves behind.
import {
  FADE_IN_TAU,
  FADE_OUT_TAU,
  FOLLOW_TAU,
  FRAME_STEP_CAP,
  NOTE_LIFE,
  PULSE_LIFE,
  TRAIL_LIFE,
  TRAIL_THRESHOLD,
  VISIBILITY_FLOOR,
} from './constants.js';

// Advances the state to time T. Returns true while anything is left to draw,
// i.e. while another frame must be requested; otherwise marks the loop stopped.
export function advanceFrame(state, T) {
  // A frame stamp can precede the event that started the loop by a fraction
  // of a frame; a negative step would push the wisp away from its target.
  const step = Math.min(FRAME_STEP_CAP, Math.max(0, T - state.lastFrame));
  state.lastFrame = T;

  const goal = state.armed ? 1 : 0;
  const tau = state.armed ? FADE_IN_TAU : FADE_OUT_TAU;
  state.visibility += (goal - state.visibility) * (1 - Math.exp(-step / tau));
  if (!state.armed && state.visibility < VISIBILITY_FLOOR) state.visibility = 0;

  if (state.target && state.position) {
    const k = 1 - Math.exp(-step / FOLLOW_TAU);
    state.position.x += (state.target.x - state.position.x) * k;
    state.position.y += (state.target.y - state.position.y) * k;
    if (state.visibility > TRAIL_THRESHOLD) {
      state.trail.push({ x: state.position.x, y: state.position.y, time: T });
    }
  }

  // Both lists are in arrival order, so expired entries are all at the front.
  while (state.trail.length > 0 && T - state.trail[0].time > TRAIL_LIFE) state.trail.shift();
  while (state.pulses.length > 0 && T - state.pulses[0].time > PULSE_LIFE) state.pulses.shift();

  for (const [id, note] of state.notes) {
    if (note.end && !note.keep && T - note.time > NOTE_LIFE) state.notes.delete(id);
  }

  // An armed wisp is alive even at visibility 0: a frame stamped no later
  // than the event that woke the loop applies no time, and stopping there
  // would leave the wisp invisible until the next event.
  const alive =
    state.visibility !== 0 ||
    (state.armed && state.position !== null) ||
    state.trail.length > 0 ||
    state.pulses.length > 0 ||
    state.notes.size > 0;
  if (!alive) state.running = false;
  return alive;
}
