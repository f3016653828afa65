// The page's relay client against the real relay: a host and a guest meet in a
// room, see each other, and every message kind crosses as it was sent.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { generateRoomCode } from '../../pages/assets/control/relay/room-code.js';
import { ownId, recordedClient, roomFormed, startRelay } from './client-harness.js';

let relay;
let parties = [];

function party() {
  const p = recordedClient(relay.url);
  parties.push(p);
  return p;
}

beforeEach(async () => {
  relay = await startRelay();
});

afterEach(async () => {
  for (const p of parties) p.client.close();
  parties = [];
  await relay.stop();
});

describe('client meets client through the relay', () => {
  it('host and guest see each other, with the guest screen, and leave cleanly', async () => {
    const code = generateRoomCode();
    const host = party();
    const guest = party();

    host.client.connect(code, 'point', 'host');
    await host.until(() => host.named('onOpen').length === 1, 5000, 'the host welcome');
    expect(host.named('onOpen')[0].args[1]).toEqual([]);

    guest.client.connect(code, 'view', 'guest');
    await guest.until(() => roomFormed([host, guest]), 5000, 'the room to form');
    const hostId = ownId(host);
    const guestId = ownId(guest);
    expect(hostId).not.toEqual(guestId);
    expect(guest.named('onOpen')[0].args[1]).toEqual([{ id: hostId, role: 'point', name: 'host' }]);
    expect(host.named('onPeers').at(-1).args[0]).toEqual([{ id: guestId, role: 'view', name: 'guest' }]);

    const screen = { w: 2560, h: 1440, label: 'Studio Display' };
    guest.client.sendGeo(screen);
    await host.until(() => host.client.peers.get(guestId)?.geo, 5000, 'the guest screen');
    expect(host.named('onPeers').at(-1).args[0]).toEqual([{ id: guestId, role: 'view', name: 'guest', geo: screen }]);

    // a later arrival learns the guest's screen from its welcome
    const late = party();
    late.client.connect(code, 'point', 'Zoë & co');
    await late.until(() => roomFormed([host, guest, late]), 5000, 'the third member');
    expect(late.named('onOpen')[0].args[1]).toEqual([
      { id: hostId, role: 'point', name: 'host' },
      { id: guestId, role: 'view', name: 'guest', geo: screen },
    ]);
    expect(guest.client.peers.get(ownId(late))).toEqual({ id: ownId(late), role: 'point', name: 'Zoë & co' });

    guest.client.close();
    await host.until(() => !host.client.peers.has(guestId), 5000, 'the guest to leave');
    expect(host.client.peerList().map((p) => p.id)).toEqual([ownId(late)]);
    expect(guest.named('onClose')).toEqual([]); // leaving on purpose is not a loss
  });

  it("passes every kind of message on unchanged with the sender's id, in order, and measures the round trip", async () => {
    const code = generateRoomCode();
    const host = party();
    const guest = party();
    host.client.connect(code, 'point', 'host');
    guest.client.connect(code, 'view', 'guest');
    await host.until(() => roomFormed([host, guest]), 5000, 'the room to form');

    const note = 'Naïve café — 🧭 '.repeat(125).slice(0, 2000); // 2000 UTF-16 units
    expect(note).toHaveLength(2000);
    expect(host.client.sendPointer(0.25, 0.75, true)).toBe(true);
    expect(host.client.sendPointer(0.25, 0.75, true)).toBe(false);
    host.client.sendClick(0.123456789, 0.987654321, 2);
    host.client.sendText('note-1', 0.5, 0.5, note, false, true);
    host.client.sendText('note-1', 0.5, 0.5, note, true, true);
    expect(host.client.sendPointer(0.25, 0.75, false)).toBe(true);
    host.client.sendClear();

    const forwarded = (m) => m.k !== 'ping';
    // Which of the two joined first is up to the relay: the host's own welcome names it either way.
    const hostId = ownId(host);
    const expected = host.record.sent.filter(forwarded).map((m) => ({ ...m, id: hostId }));
    expect(expected.map((m) => m.k)).toEqual(['p', 'c', 'txt', 'txt', 'p', 'clr']);
    const received = () =>
      guest.record.events
        .filter((e) => ['onPointer', 'onClick', 'onText', 'onClear'].includes(e.name))
        .map((e) => e.args[0]);
    await guest.until(() => received().length >= expected.length, 5000, 'every message');
    expect(received()).toEqual(expected);
    expect(received()[0]).toEqual({ k: 'p', x: 0.25, y: 0.75, a: 1, t: expected[0].t, id: hostId });

    // the host hears none of its own messages back
    expect(host.named('onPointer')).toEqual([]);

    // every socket pings on opening, so a round trip is measured straight away
    await host.until(() => host.named('onRtt').length > 0, 5000, 'a round trip');
    await guest.until(() => guest.named('onRtt').length > 0, 5000, 'a round trip');
    for (const p of [host, guest]) {
      const [ms] = p.named('onRtt')[0].args;
      expect(Number.isInteger(ms)).toBe(true);
      expect(ms).toBeGreaterThanOrEqual(0);
    }
  });

  it('keeps rooms apart', async () => {
    const [codeA, codeB] = [generateRoomCode(), generateRoomCode()];
    const hostA = party();
    const guestA = party();
    const guestB = party();
    hostA.client.connect(codeA, 'point', 'host');
    guestA.client.connect(codeA, 'view', 'guest');
    guestB.client.connect(codeB, 'view', 'guest');
    await hostA.until(() => roomFormed([hostA, guestA]) && guestB.named('onOpen').length === 1);

    hostA.client.sendPointer(0.5, 0.5, true);
    await guestA.until(() => guestA.named('onPointer').length === 1, 5000, 'the pointer in room A');
    expect(guestB.named('onOpen')[0].args[1]).toEqual([]);
    expect(guestB.named('onPointer')).toEqual([]);
    expect(guestB.named('onPeers')).toEqual([]);
  });
});
