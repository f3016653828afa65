// The room visit: Connect and stop, the relay client's callbacks, and the
// page's teardown at the end of every connection.
import { invoke } from '../shared/bridge.js';
import { COMMANDS } from '../shared/host-names.js';
import { fire } from './fire.js';
import { byId, setShown } from './dom.js';
import { guestSide, peerChanges, peerHintText } from './peers.js';
import { dropCurrentMark, showInboxNote, updateComposer } from './composer.js';
import { startViewing } from './guest.js';
import { startHeartbeat, stopHeartbeat } from './heartbeat.js';
import { logLine } from './page-log.js';
import { state } from './page-state.js';
import { disarm, reloadAimRect, startPointing } from './pointing.js';
import { RelayClient } from './relay/relay-client.js';
import { roundTripMs } from './round-trip.js';
import { codeInField, updateConnectEnabled, updateRoleLock } from './role.js';
import { createSenders, hostName, shortName } from './senders.js';
import { createWispQueue } from './wisp-queue.js';
import { settings } from './settings.js';
import { currentFace, setFace, setStatus } from './status.js';

// The guest's view of whose marks are whose; see senders.js.
const senders = createSenders();
// The hosts' wisps on their way to the overlay; every other mark sends what
// waits first, so that marks reach it in the order they came. They go one
// way, as every mark does: no answer is waited for, so only the spacing for
// several hosts ever holds one back.
const wisps = createWispQueue((payloads) =>
  payloads.length === 1 ? fire(COMMANDS.draw, { payload: payloads[0] }) : fire(COMMANDS.drawBatch, { payloads }),
);

function fireMark(name, args) {
  wisps.flush();
  fire(name, args);
}

// The name field as stored: trimmed and cut as it is sent, empty for none.
export function storeHostName() {
  settings.set('name', shortName(byId('host-name').value));
}

function relayName(role) {
  if (role !== 'point') return 'guest';
  storeHostName();
  return hostName(settings.get('name'));
}

function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function pick(message, keys) {
  return Object.fromEntries(keys.map((key) => [key, message[key]]));
}

// An overlay payload with the sender's `from` when the relay named a host of
// the room.
function overlayPayload(message, keys) {
  const payload = pick(message, keys);
  const from = senders.from(message.id);
  if (from) payload.from = from;
  return payload;
}

function endSession() {
  state.joined = false;
  state.session += 1;
}

// Every change of face: the role follows the connection from the Connect click
// until a stop, and the button stays the way out while one is wanted.
function showFace(name) {
  setFace(name);
  updateRoleLock();
  updateConnectEnabled();
}

// Relay callbacks --------------------------------------------------------

function onOpen(_you, peers) {
  state.joined = true;
  state.session += 1;
  fire(COMMANDS.setSessionActive, { active: true });
  logLine(`connected as ${state.role}, ${peers.length} peer(s) already in the room`);
  startHeartbeat();
  setStatus('on', state.role === 'point' ? 'Connected — waiting for them' : 'Connected');
  showFace('wanted');
  senders.reset(); // a welcome's list is the whole room; the overlay starts empty
  wisps.reset();
  onPeers(peers);
  if (state.role === 'point') startPointing();
  else if (state.role === 'view') startViewing((geo) => relay.sendGeo(geo));
}

function logPeerChanges(peers) {
  const { lines, labels } = peerChanges(state.peerLabels, peers);
  for (const line of lines) logLine(line);
  state.peerLabels = labels;
}

// A host that left takes its marks along; the others keep theirs and their colours.
function followHosts(peers) {
  const wasNamed = senders.named;
  for (const id of senders.update(peers)) {
    fireMark(COMMANDS.forgetSender, { payload: { id } });
    wisps.forget(id);
  }
  if (senders.named === wasNamed) return;
  for (const payload of senders.lastPointers()) fireMark(COMMANDS.draw, { payload });
}

function onPeers(peers) {
  logPeerChanges(peers);
  if (state.role === 'view') followHosts(peers);
  if (state.role !== 'point') return;
  const side = guestSide(peers, state.role);
  state.peerGeo = side.geo;
  byId('peer-hint').textContent = peerHintText(side);
  if (state.joined) byId('aim').disabled = false;
  updateComposer();
  if (state.joined) {
    setStatus('on', side.present ? 'Connected — room is now full' : 'Connected — waiting for them');
  }
}

function onPointer(message) {
  state.rxCount += 1;
  if (state.role !== 'view') return;
  senders.pointerSent(message.id, pick(message, ['x', 'y', 'a']));
  wisps.add(overlayPayload(message, ['x', 'y', 'a']));
}

function onClick(message) {
  if (state.role === 'view') fireMark(COMMANDS.pulse, { payload: overlayPayload(message, ['x', 'y', 'b']) });
}

function onText(message) {
  if (state.role !== 'view') return;
  fireMark(COMMANDS.text, { payload: overlayPayload(message, ['m', 'x', 'y', 's', 'end', 'keep']) });
  showInboxNote(message, senders.inboxName(message.id));
}

// With several hosts a host's Clear is about its own notes; the others' stay.
function onClear(message) {
  if (state.role !== 'view') return;
  const from = senders.named ? senders.from(message?.id) : null;
  fireMark(COMMANDS.clearMarks, from ? { payload: { from } } : {});
}

function onRtt(elapsed) {
  const ms = roundTripMs(elapsed);
  if (ms === null) return;
  state.lastRtt = ms;
  // Writing the same text again still has the web view lay out, paint and
  // composite the window once per pong; the same figure changes no pixel.
  const slot = byId('rtt');
  const text = `${ms} ms`;
  if (slot.textContent !== text) slot.textContent = text;
}

function onClose(reason) {
  const text = String(reason);
  const quiet = text === 'disconnected';
  logLine(`socket closed: ${text}`, quiet ? 'info' : 'warn');
  state.peerLabels = new Map();
  senders.reset();
  if (quiet) fire(COMMANDS.setSessionActive, { active: false });
  endSession();
  setStatus(quiet ? null : 'bad', capitalised(text));
  teardown();
}

function onRetrying(attempt, delay) {
  logLine(`reconnecting, attempt ${attempt}, in ${delay}ms`, 'warn');
  setStatus('bad', `Connection dropped — reconnecting (${attempt})…`);
  showFace('retrying');
}

export const relay = new RelayClient({
  onOpen,
  onPeers,
  onPointer,
  onClick,
  onText,
  onClear,
  onRtt,
  onClose,
  onRetrying,
});

// The page's end of a connection. It never touches the button's face: after
// a drop the relay client's retry has already set it by the time this ends.
// Everything shown changes at once; the native side is told after. Both
// commands go out together, in this order: the host runs commands one at a
// time as sent, so the next connection's start cannot slip in between them,
// and a late answer hides nothing that the next connection put up.
export async function teardown() {
  disarm();
  byId('rtt').textContent = '';
  stopHeartbeat();
  state.rxCount = 0;
  state.lastRtt = -1;
  dropCurrentMark();
  updateComposer();
  setShown('guest-live', false);
  const stopping = invoke(COMMANDS.stopCursorStream).catch(() => {});
  const closing = invoke(COMMANDS.closeOverlay).catch(() => {});
  await stopping;
  await closing;
}

// Connect and stop --------------------------------------------------------

function connect() {
  const code = codeInField();
  settings.set('code', code);
  reloadAimRect();
  setStatus(null, 'Connecting…');
  showFace('wanted');
  relay.connect(code, state.role, relayName(state.role));
}

// The user sees the stop at once; the overlay and the cursor stream follow.
export async function stop(statusText = 'Not connected') {
  relay.close();
  senders.reset();
  endSession();
  showFace('idle');
  setStatus(null, statusText);
  const ending = teardown();
  fire(COMMANDS.setSessionActive, { active: false });
  await ending;
}

export function wireHostName() {
  byId('host-name').addEventListener('change', storeHostName);
}

export function wireConnectButton() {
  byId('connect').addEventListener('click', () => {
    if (currentFace() === 'idle') {
      if (state.role !== null) connect();
    } else {
      stop();
    }
  });
}
