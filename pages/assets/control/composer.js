// Text notes: the host's composer and the guest's inbox.
//
// Every message about a note carries its whole text so far, so a lost message
// is repaired by the next one, and its id, so both overlays and the inbox
// replace that note in place.
import { COMMANDS } from '../shared/host-names.js';
import { fire } from './fire.js';
import { byId, copyButton, markPressed, onSegment, setShown } from './dom.js';
import { noteShown } from './inbox-alert.js';
import { state } from './page-state.js';
import { lastPosition, toEchoFractions } from './pointing.js';
import { settings } from './settings.js';

// Counted as the text field counts, in UTF-16 units.
export const NOTE_LIMIT = 2000;
export const INBOX_SIZE = 8;
const HINT = 'They see it appear as you type, and can copy it as text.';

let relay = null; // the page's relay client, handed over by wireComposer
let currentMarkId = null; // the note being typed, or null
let keep = true; // finished notes stay until cleared (true) or fade (false)

// "t", the time in base 36, then up to four random base-36 digits: unique
// enough for the notes of one visit, and short on the wire.
export function newMarkId() {
  return `t${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
}

// The host ------------------------------------------------------------------

// Start-up: the Stay/Fade choice. Anything stored but "1" means Fade.
export function restoreKeep() {
  keep = settings.get('keep', '1') === '1';
  markPressed(byId('keep'), 'data-keep', keep ? '1' : '0');
}

// Every edit, Send, Clear, start-up, host peer update and teardown.
export function updateComposer() {
  const n = byId('composer').value.length;
  const over = n > NOTE_LIMIT;
  const count = byId('text-count');
  count.textContent = n > 0 ? `${n}/${NOTE_LIMIT}` : '';
  count.classList.toggle('over', over);
  byId('send-text').disabled = !state.joined || n === 0 || over;
  byId('clear-marks').disabled = !state.joined;
  byId('text-hint').textContent = over
    ? `Too long by ${n - NOTE_LIMIT}. Shorten it — it will not be sent cut off.`
    : HINT;
}

// The teardown: the note being typed is finished with the connection. Its text
// stays in the composer, and Send makes it a new note.
export function dropCurrentMark() {
  currentMarkId = null;
}

// Anchored where the wisp is at this moment, so a note typed while the host
// points elsewhere follows the wisp from message to message.
function sendTextMark(end) {
  if (currentMarkId === null || !relay) return;
  const text = byId('composer').value;
  if (text.length > NOTE_LIMIT) return; // never cut: the guest keeps the last whole text
  const { x, y } = lastPosition();
  relay.sendText(currentMarkId, x, y, text, end, keep);
  const echo = toEchoFractions(x, y);
  if (echo) {
    const payload = { m: currentMarkId, x: echo.x, y: echo.y, s: text, end: end ? 1 : 0, keep: keep ? 1 : 0 };
    fire(COMMANDS.text, { payload });
  }
}

function onEdit() {
  if (currentMarkId === null) currentMarkId = newMarkId();
  updateComposer();
  sendTextMark(false);
}

function onSend() {
  if (byId('send-text').disabled) return;
  if (currentMarkId === null) currentMarkId = newMarkId(); // text left over from an ended connection
  sendTextMark(true);
  currentMarkId = null;
  byId('composer').value = '';
  updateComposer();
}

function onClear() {
  if (!state.joined) return;
  if (currentMarkId !== null) {
    // A finished note with empty text is removed, on the guest and in the echo.
    const { x, y } = lastPosition();
    relay?.sendText(currentMarkId, x, y, '', true, keep);
    fire(COMMANDS.text, { payload: { m: currentMarkId, x, y, s: '', end: 1, keep: 0 } });
    currentMarkId = null;
    byId('composer').value = '';
  }
  relay?.sendClear();
  fire(COMMANDS.clearMarks, {});
  updateComposer();
}

function onKeyDown(event) {
  // Enter while an input method is composing belongs to the input method.
  if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
  event.preventDefault();
  onSend();
}

function chooseKeep(value) {
  keep = value === '1';
  settings.set('keep', keep ? '1' : '0');
  markPressed(byId('keep'), 'data-keep', keep ? '1' : '0');
}

// The guest's inbox -----------------------------------------------------------

// A note is its sender's (the relay's id, empty from an old relay) and its
// own id: two hosts' notes never replace each other.
function findNote(list, sender, id) {
  // Compared as data, never put into a selector: ids come from the other side.
  for (const note of list.children) {
    if (note.dataset.mark === id && note.dataset.sender === sender) return note;
  }
  return null;
}

function makeNote(sender, id) {
  const note = document.createElement('div');
  note.className = 'note';
  note.dataset.mark = id;
  note.dataset.sender = sender;
  const from = document.createElement('div');
  from.className = 'from';
  from.hidden = true;
  const text = document.createElement('pre');
  note.append(
    from,
    text,
    copyButton(() => text.textContent),
  );
  return note;
}

// A "txt" message in role "view", after it went to the overlay. The message is
// whatever the other side sent: a note without a text id cannot be told apart
// from others and is left to the overlay; a text that is not text shows as
// empty; a text over the limit shows whole, because a cut command pasted
// somewhere is worse than a long one. `senderName` is the line above the text
// (the host's name as the relay carried it, shown as text), or null for none.
export function showInboxNote(message, senderName = null) {
  const id = message?.m;
  if (typeof id !== 'string') return;
  const sender = typeof message.id === 'string' ? message.id : '';
  setShown('inbox-step', true);
  const list = byId('inbox');
  let note = findNote(list, sender, id);
  const added = !note;
  if (added) {
    note = makeNote(sender, id);
    list.prepend(note);
    while (list.children.length > INBOX_SIZE) list.lastElementChild.remove();
  }
  const from = note.querySelector('.from');
  from.textContent = senderName ?? '';
  from.hidden = !senderName;
  note.querySelector('pre').textContent = typeof message.s === 'string' ? message.s : '';
  note.classList.toggle('live', message.end === 0);
  noteShown(added);
}

// Wiring ------------------------------------------------------------------------

export function wireComposer(relayClient) {
  relay = relayClient;
  const composer = byId('composer');
  composer.addEventListener('input', onEdit);
  composer.addEventListener('keydown', onKeyDown);
  byId('send-text').addEventListener('click', onSend);
  byId('clear-marks').addEventListener('click', onClear);
  onSegment(byId('keep'), 'data-keep', chooseKeep);
}
