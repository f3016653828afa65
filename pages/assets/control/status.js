// The status line and the Connect button's three faces.
import { byId } from './dom.js';

const DOT_STATES = ['on', 'bad'];

// `dot` is null (neutral), "on" or "bad".
export function setStatus(dot, text) {
  const element = byId('dot');
  element.className = DOT_STATES.includes(dot) ? `dot ${dot}` : 'dot';
  byId('status-text').textContent = text;
}

const FACES = {
  idle: { label: 'Connect', on: false },
  wanted: { label: 'Disconnect', on: true },
  retrying: { label: 'Stop trying', on: true },
};

let face = 'idle';

export function currentFace() {
  return face;
}

export function setFace(name) {
  face = name;
  const button = byId('connect');
  button.textContent = FACES[name].label;
  button.classList.toggle('on', FACES[name].on);
}
