// The room's other members as the page shows and logs them. Everything here
// comes from other people's clients through the relay, so every field is
// checked before it is used.

export function peerLabel(peer) {
  const role = String(peer.role ?? '');
  return typeof peer.name === 'string' && peer.name !== '' ? `${role} "${peer.name}"` : role;
}

// Compares the peers as last logged (`before`, a Map of id to label) with the
// new list; gives the log lines in the order they are written and the new map.
export function peerChanges(before, peers) {
  const after = new Map(peers.map((peer) => [peer.id, peerLabel(peer)]));
  const n = after.size;
  const lines = [];
  for (const [id, label] of after) {
    if (!before.has(id)) lines.push(`peer joined: ${label} — ${n} other(s) in room`);
  }
  for (const [id, label] of before) {
    if (!after.has(id)) lines.push(`peer left: ${label} — ${n} other(s) in room`);
  }
  return { lines, labels: after };
}

// A screen as a guest reports it, or null when it is not one.
export function screenGeo(geo) {
  if (geo === null || typeof geo !== 'object') return null;
  const { w, h, label } = geo;
  if (!Number.isFinite(w) || !Number.isFinite(h) || w <= 0 || h <= 0) return null;
  return { w, h, label: typeof label === 'string' ? label : '' };
}

// The host's view of the room: who is on the guest's side and which screen
// the first of them shares.
export function guestSide(peers, ownRole) {
  const others = peers.filter((peer) => peer.role !== ownRole);
  const sharing = peers.find((peer) => peer.role === 'view' && screenGeo(peer.geo));
  return { present: others.length > 0, geo: sharing ? screenGeo(sharing.geo) : null };
}

export function peerHintText({ present, geo }) {
  if (geo) return `Their screen: ${Math.round(geo.w)} × ${Math.round(geo.h)} — ${geo.label}`;
  if (present) return "They're here, but haven't picked a screen yet.";
  return 'Waiting for the other side to join…';
}
