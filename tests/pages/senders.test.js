// The guest's hosts: colour slots by joining order, who left, the overlay's
// `from`, and the host's own name as it is sent.
import { describe, expect, test } from 'vitest';
import { createSenders, hostName, shortName } from '../../pages/assets/control/senders.js';

const host = (id, name = 'host') => ({ id, role: 'point', name });
const guest = (id) => ({ id, role: 'view', name: 'guest' });

describe('colour slots', () => {
  // Each step is the whole peer list after one change, as the relay client
  // hands it over; `slots` is every host's slot after it, `gone` who left.
  test.each([
    {
      name: 'the first host keeps 0; the others follow in joining order; guests take none',
      steps: [
        { peers: [host('a')], slots: { a: 0 } },
        { peers: [host('a'), guest('g'), host('b')], slots: { a: 0, b: 1 } },
        { peers: [host('a'), guest('g'), host('b'), host('c')], slots: { a: 0, b: 1, c: 2 } },
      ],
    },
    {
      name: 'a host that leaves frees its slot; the others keep theirs; a newcomer takes the lowest free one',
      steps: [
        { peers: [host('a'), host('b'), host('c')], slots: { a: 0, b: 1, c: 2 } },
        { peers: [host('a'), host('c')], slots: { a: 0, c: 2 }, gone: ['b'] },
        { peers: [host('a'), host('c'), host('d')], slots: { a: 0, c: 2, d: 1 } },
        { peers: [host('c'), host('d')], slots: { c: 2, d: 1 }, gone: ['a'] },
        { peers: [host('c'), host('d'), host('e')], slots: { c: 2, d: 1, e: 0 } },
      ],
    },
    {
      name: 'past six hosts colours repeat, the least shared slot first',
      steps: [
        {
          peers: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'].map((id) => host(id)),
          slots: { a: 0, b: 1, c: 2, d: 3, e: 4, f: 5, g: 0, h: 1 },
        },
        {
          peers: ['b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'].map((id) => host(id)),
          slots: { b: 1, c: 2, d: 3, e: 4, f: 5, g: 0, h: 1, i: 0, j: 2 },
          gone: ['a'],
        },
      ],
    },
    {
      name: 'peers that are not hosts of the form a relay gives are never counted',
      steps: [
        {
          peers: [host(''), host(5), host('x'.repeat(65)), { role: 'point' }, null, host('a')],
          slots: { a: 0 },
        },
      ],
    },
  ])('$name', ({ steps }) => {
    const senders = createSenders();
    for (const step of steps) {
      expect(senders.update(step.peers)).toEqual(step.gone ?? []);
      const slots = Object.fromEntries(Object.keys(step.slots).map((id) => [id, senders.from(id)?.slot]));
      expect(slots).toEqual(step.slots);
      expect(senders.count).toBe(Object.keys(step.slots).length);
    }
  });

  test('reset forgets every host: the next welcome starts at slot 0 without reporting anyone gone', () => {
    const senders = createSenders();
    senders.update([host('a'), host('b')]);
    senders.reset();
    expect(senders.update([host('b')])).toEqual([]);
    expect(senders.from('b')).toEqual({ id: 'b', slot: 0 });
  });
});

describe("the overlay's from and the inbox's name", () => {
  test('one host: its id and slot only, so the room looks as it did; the inbox names only a chosen name', () => {
    const senders = createSenders();
    senders.update([host('a', 'Ana')]);
    expect(senders.from('a')).toEqual({ id: 'a', slot: 0 });
    expect(senders.inboxName('a')).toBe('Ana');
    senders.update([host('a', 'host')]);
    expect(senders.inboxName('a')).toBeNull();
  });

  test('several hosts: names as the relay carried them, cut to 32; no name leaves it out of from and reads "host" in the inbox', () => {
    const senders = createSenders();
    senders.update([host('a', 'Ana'), host('b', ''), host('c', `  ${'z'.repeat(40)} `)]);
    expect(senders.from('a')).toEqual({ id: 'a', slot: 0, name: 'Ana' });
    expect(senders.from('b')).toEqual({ id: 'b', slot: 1 });
    expect(senders.from('c')).toEqual({ id: 'c', slot: 2, name: 'z'.repeat(32) });
    expect(senders.inboxName('b')).toBe('host');
  });

  test.each([
    ['no id (an old relay)', undefined],
    ['an id not in the room', 'zz'],
    ['a guest', 'g'],
    ['an id that is not text', 7],
  ])('a message with %s has no from and no inbox name', (_name, id) => {
    const senders = createSenders();
    senders.update([host('a'), host('b'), guest('g')]);
    expect(senders.from(id)).toBeNull();
    expect(senders.inboxName(id)).toBeNull();
  });
});

test("each host's last pointer, to send again with the names once a second host joins", () => {
  const senders = createSenders();
  senders.update([host('a', 'Ana')]);
  senders.pointerSent('a', { x: 0.1, y: 0.2, a: 1 });
  senders.pointerSent('zz', { x: 0.9, y: 0.9, a: 1 }); // not a host of the room: not kept
  expect(senders.named).toBe(false);
  senders.update([host('a', 'Ana'), host('b', 'Bo')]);
  expect(senders.named).toBe(true);
  // Bo has pointed at nothing yet: only Ana's wisp is there to name.
  expect(senders.lastPointers()).toEqual([{ x: 0.1, y: 0.2, a: 1, from: { id: 'a', slot: 0, name: 'Ana' } }]);
});

describe("the host's name", () => {
  test.each([
    ['', 'host'],
    ['   ', 'host'],
    ['  Ana  ', 'Ana'],
    [null, 'host'],
    ['a'.repeat(33), 'a'.repeat(32)],
    // 31 units and an emoji's two halves: the pair is not split
    [`${'a'.repeat(31)}😀b`, 'a'.repeat(31)],
    [`${'a'.repeat(30)}😀b`, `${'a'.repeat(30)}😀`],
    ['<b>Zoë</b> & co', '<b>Zoë</b> & co'],
  ])('%j is sent as %j', (chosen, sent) => {
    expect(hostName(chosen)).toBe(sent);
    expect(shortName(chosen).length).toBeLessThanOrEqual(32);
  });
});
