// The hosts of the guest's room as its overlay tells them apart: each host
// gets a colour slot when it joins and keeps it until it leaves; the relay's
// id on every message says whose it is. Pure, so it is tested directly.
//
// Slots go by joining order: the first host has 0 (the overlay's own accent),
// a newcomer takes the lowest slot nobody holds, and a host that leaves frees
// its slot without moving anyone else's colour. A room holds more members
// than there are colours; past six hosts a newcomer shares the slot held by
// the fewest hosts (the lowest of those), so colours repeat as evenly as they
// can.

export const SLOT_COUNT = 6;
export const NAME_LIMIT = 32; // UTF-16 units, as the name field counts
export const DEFAULT_HOST_NAME = 'host';

// The name as the overlay may show it: trimmed and at most NAME_LIMIT long,
// never cut between the halves of a surrogate pair.
export function shortName(name) {
  if (typeof name !== 'string') return '';
  const text = name.trim();
  if (text.length <= NAME_LIMIT) return text;
  const end = /[\uD800-\uDBFF]/.test(text[NAME_LIMIT - 1]) ? NAME_LIMIT - 1 : NAME_LIMIT;
  return text.slice(0, end).trimEnd();
}

// What the host sends as its name: its own choice, or "host" when it made none.
export function hostName(chosen) {
  return shortName(chosen) || DEFAULT_HOST_NAME;
}

function isPeerId(id) {
  return typeof id === 'string' && id.length >= 1 && id.length <= 64;
}

function lowestLeastUsedSlot(hosts) {
  const holders = new Array(SLOT_COUNT).fill(0);
  for (const host of hosts.values()) holders[host.slot] += 1;
  return holders.indexOf(Math.min(...holders));
}

export function createSenders() {
  const hosts = new Map(); // peer id -> { slot, name }, in joining order

  // Takes the relay client's whole peer list (in the order the ids were
  // first added) and gives the ids of the hosts that are gone since the last
  // call.
  function update(peers) {
    const present = new Map();
    for (const peer of Array.isArray(peers) ? peers : []) {
      if (peer?.role === 'point' && isPeerId(peer.id)) present.set(peer.id, shortName(peer.name));
    }
    const gone = [...hosts.keys()].filter((id) => !present.has(id));
    for (const id of gone) hosts.delete(id);
    for (const [id, name] of present) {
      const known = hosts.get(id);
      if (known) known.name = name;
      else hosts.set(id, { slot: lowestLeastUsedSlot(hosts), name, pointer: null });
    }
    return gone;
  }

  // The overlay's `from` for a message with this relay id, or null for a
  // sender that is not a host of the room (an old relay sends no id): its
  // marks then belong to the overlay's one implicit sender, as before. The
  // name goes in only while several hosts share the room, so a room with one
  // host looks as it always did.
  function from(id) {
    const host = isPeerId(id) ? hosts.get(id) : undefined;
    if (!host) return null;
    const out = { id, slot: host.slot };
    if (hosts.size > 1 && host.name !== '') out.name = host.name;
    return out;
  }

  // The name above a note in the guest's inbox: every note is labelled while
  // several hosts share the room; with one, only a name the host chose.
  function inboxName(id) {
    const host = isPeerId(id) ? hosts.get(id) : undefined;
    if (!host) return null;
    if (hosts.size > 1) return host.name || DEFAULT_HOST_NAME;
    return host.name !== '' && host.name !== DEFAULT_HOST_NAME ? host.name : null;
  }

  // The last pointer payload of each host, without `from`: the overlay learns
  // a host's name only from its marks, so when the names come in (a second
  // host joined) or go, the page sends each host's pointer again.
  function pointerSent(id, pointer) {
    const host = isPeerId(id) ? hosts.get(id) : undefined;
    if (host) host.pointer = pointer;
  }

  function lastPointers() {
    return [...hosts].filter(([, host]) => host.pointer).map(([id, host]) => ({ ...host.pointer, from: from(id) }));
  }

  return {
    update,
    from,
    inboxName,
    pointerSent,
    lastPointers,
    get named() {
      return hosts.size > 1;
    },
    reset: () => hosts.clear(),
    get count() {
      return hosts.size;
    },
  };
}
