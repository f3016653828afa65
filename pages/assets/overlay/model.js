// Not part of the app's bundle: the app's overlay window draws natively. The
// overlay's model stays here as plain modules, tested under Node, for another
// JavaScript renderer of the same picture.
//
// The overlay's state and what each incoming event does to it. No canvas and
// no clock in here: the caller passes the time, so tests can replay events at
// any moment.
//
// Payloads come from another page through the native host unchecked. One that
// is not an object, or whose position is not a pair of finite numbers, is
// ignored without touching the state, so a bad message cannot disturb what is
// already drawn.
import { NOTE_CAP, PULSE_CAP } from './constants.js';

export function createOverlayState(width = 0, height = 0) {
  return {
    width,
    height,
    target: null, // {x, y} in pixels, absent until the first wisp
    position: null,
    armed: false,
    visibility: 0,
    trail: [], // {x, y, time}, oldest first
    pulses: [], // {x, y, b, time}, oldest first
    notes: new Map(), // id -> {x, y, lines, keep, end, time}; Map keeps first-insertion order
    running: false,
    lastFrame: 0,
  };
}

// Stored positions stay in pixels as they were placed; a later resize does
// not move what is already on screen.
export function setViewport(state, width, height) {
  state.width = width;
  state.height = height;
}

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function clampUnit(value) {
  return Math.min(1, Math.max(0, value));
}

// Fractions of the viewport -> pixels, or null when the payload has no usable position.
function placeOf(state, payload) {
  if (!isRecord(payload)) return null;
  const { x, y } = payload;
  if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
  return { x: clampUnit(x) * state.width, y: clampUnit(y) * state.height };
}

// Each apply* returns true when the caller should start the loop.

export function applyWisp(state, payload) {
  const place = placeOf(state, payload);
  if (!place) return false;
  state.target = place;
  state.armed = payload.a === 1;
  // First sighting, or moving a wisp that is fully faded out: no slide across the screen.
  if (!state.position || (!state.armed && state.visibility === 0)) {
    state.position = { ...place };
  }
  return true;
}

export function applyPulse(state, payload, now) {
  const place = placeOf(state, payload);
  if (!place) return false;
  state.pulses.push({ ...place, b: payload.b, time: now });
  if (state.pulses.length > PULSE_CAP) state.pulses.splice(0, state.pulses.length - PULSE_CAP);
  return true;
}

export function applyText(state, payload, now) {
  if (!isRecord(payload) || typeof payload.m !== 'string' || typeof payload.s !== 'string') return false;
  const { m: id, s: text } = payload;
  const end = payload.end === 1;
  if (end && text === '') {
    // Removal needs no position: the sender may not have one any more. A note
    // that existed kept the loop running, so the next frame drops it from view.
    state.notes.delete(id);
    return false;
  }
  const place = placeOf(state, payload);
  if (!place) return false;
  // Re-setting an existing id keeps its place in the order, so the cap
  // removes the note that arrived first, not the one updated least recently.
  state.notes.set(id, { ...place, lines: text.split('\n'), keep: payload.keep === 1, end, time: now });
  if (state.notes.size > NOTE_CAP) state.notes.delete(state.notes.keys().next().value);
  return true;
}

export function applyClearMarks(state) {
  state.notes.clear();
  return true;
}

// Returns true when the caller must request an animation frame.
export function startLoop(state, now) {
  if (state.running) return false;
  state.running = true;
  state.lastFrame = now;
  return true;
}
