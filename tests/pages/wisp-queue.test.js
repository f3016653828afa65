// The guest's wisps on their way to the overlay: at once while the host keeps
// up, together while it does not, a sender's older wisp replaced only where
// the overlay would show the same.
import { describe, expect, test } from 'vitest';
import { MOST_WAITING, SPACING_MS, createWispQueue } from '../../pages/assets/control/wisp-queue.js';

// A host whose answers the test gives, on a clock the test moves: `sent` is
// every call, `answer()` settles the oldest unanswered one and lets the queue
// react, `pass(ms)` moves the clock and runs the timers that fall due.
function fixture() {
  const sent = [];
  const answers = [];
  let clock = 1000;
  let timers = [];
  const queue = createWispQueue(
    (payloads) => {
      sent.push(payloads);
      return new Promise((ok, fail) => answers.push({ ok, fail }));
    },
    { now: () => clock, later: (fn, ms) => timers.push({ at: clock + ms, fn }) },
  );
  const settle = async (how) => {
    answers.shift()[how]('answer');
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  const pass = (ms) => {
    clock += ms;
    const due = timers.filter((t) => t.at <= clock);
    timers = timers.filter((t) => t.at > clock);
    for (const t of due) t.fn();
  };
  return { queue, sent, answer: () => settle('ok'), refuse: () => settle('fail'), pass };
}

const from = (id, extra = {}) => ({ id, slot: 0, ...extra });
const wisp = (id, x, a = 1, extra = {}) => ({ x, y: 0.5, a, from: from(id, extra) });

describe('wisps on their way to the overlay', () => {
  test('a host that keeps up gets every wisp at once, each on its own', async () => {
    const { queue, sent, answer } = fixture();
    queue.add(wisp('ana', 0.1));
    expect(sent).toEqual([[wisp('ana', 0.1)]]);
    await answer();
    queue.add(wisp('ana', 0.2));
    expect(sent).toEqual([[wisp('ana', 0.1)], [wisp('ana', 0.2)]]);
  });

  test('what arrives while one is on its way goes together, once the host took it, the newest of each sender', async () => {
    const { queue, sent, answer, pass } = fixture();
    queue.add(wisp('ana', 0.1));
    queue.add(wisp('bo', 0.1));
    await answer();
    expect(sent).toEqual([[wisp('ana', 0.1)], [wisp('bo', 0.1)]]);
    pass(SPACING_MS);
    // Both senders drawn once: now their newer wisps replace the older.
    queue.add(wisp('ana', 0.2));
    queue.add(wisp('bo', 0.2));
    queue.add(wisp('ana', 0.3));
    queue.add(wisp('cy', 0.3));
    queue.add(wisp('bo', 0.4));
    expect(sent).toHaveLength(2);
    expect(queue.waiting).toBe(3);
    await answer();
    expect(sent.at(-1)).toEqual([wisp('ana', 0.3), wisp('bo', 0.4), wisp('cy', 0.3)]);
  });

  test.each([
    ['the arming changes', wisp('ana', 0.3, 0)],
    ['the sender got a name', wisp('ana', 0.3, 1, { name: 'Ana' })],
    ['the newer is at no real place', { x: 'left', y: 0.5, a: 1, from: from('ana') }],
    ['the newer has an infinite place', { x: 0.3, y: Infinity, a: 1, from: from('ana') }],
  ])('the older wisp stays when %s', async (_name, newer) => {
    const { queue, sent, answer } = fixture();
    queue.add(wisp('ana', 0.1));
    queue.add(wisp('ana', 0.2));
    queue.add(newer);
    await answer();
    expect(sent.at(-1)).toEqual([wisp('ana', 0.2), newer]);
  });

  test("a sender's first wisps all go: the first also sets where its easing starts", async () => {
    const { queue, sent, answer } = fixture();
    queue.add(wisp('ana', 0.1));
    queue.add(wisp('bo', 0.1));
    queue.add(wisp('bo', 0.2));
    await answer();
    expect(sent.at(-1)).toEqual([wisp('bo', 0.1), wisp('bo', 0.2)]);
    // Forgotten (the host left), its next wisp is a first again.
    await answer();
    queue.forget('bo');
    queue.add(wisp('ana', 0.2));
    queue.add(wisp('bo', 0.3));
    queue.add(wisp('bo', 0.4));
    await answer();
    expect(sent.at(-1)).toEqual([wisp('bo', 0.3), wisp('bo', 0.4)]);
  });

  test(`while several hosts point, wisps go at most once every ${SPACING_MS} ms; one host's never wait`, async () => {
    const { queue, sent, answer, pass } = fixture();
    queue.add(wisp('ana', 0.1));
    await answer();
    queue.add(wisp('ana', 0.2));
    expect(sent).toHaveLength(2);
    await answer();

    queue.add(wisp('bo', 0.1));
    expect(sent).toHaveLength(3);
    await answer();
    queue.add(wisp('ana', 0.3));
    queue.add(wisp('bo', 0.2));
    expect(sent).toHaveLength(3);
    pass(SPACING_MS - 1);
    expect(sent).toHaveLength(3);
    pass(1);
    expect(sent.at(-1)).toEqual([wisp('ana', 0.3), wisp('bo', 0.2)]);
    await answer();

    // The other host left: one host's wisps go at once again, also one that
    // came before its host was in the peer list, without `from`.
    queue.forget('bo');
    queue.add(wisp('ana', 0.4));
    expect(sent.at(-1)).toEqual([wisp('ana', 0.4)]);
    await answer();
    queue.add({ x: 0.5, y: 0.5, a: 1 });
    await answer();
    queue.add(wisp('ana', 0.6));
    expect(sent.at(-1)).toEqual([wisp('ana', 0.6)]);
  });

  // As in the app: one way, so only the spacing holds wisps back.
  test('four hosts out of step: one batch a frame with the newest wisp of each, none held back longer than a frame', async () => {
    let clock = 0;
    let timers = [];
    const batches = [];
    const queue = createWispQueue((payloads) => void batches.push({ at: clock, payloads: [...payloads] }), {
      now: () => clock,
      later: (fn, ms) => timers.push({ at: clock + ms, fn }),
    });
    const hosts = ['ana', 'bo', 'cy', 'di'];
    const arrivals = [];
    for (const [k, id] of hosts.entries())
      for (let n = 0; n < 60; n++) arrivals.push({ at: 3.7 * k + (1000 / 60) * n, id, x: n / 100 });
    arrivals.sort((p, q) => p.at - q.at);
    const addedAt = new Map();
    for (const { at, id, x } of arrivals) {
      for (let due = timers.filter((t) => t.at <= at); due.length > 0; due = timers.filter((t) => t.at <= at)) {
        timers = timers.filter((t) => !due.includes(t));
        for (const t of due) {
          clock = t.at;
          t.fn();
        }
      }
      clock = at;
      addedAt.set(`${id} ${x}`, at);
      queue.add(wisp(id, x));
      // Each message is a task of its own: a one-way send settles in between.
      for (let i = 0; i < 5; i++) await Promise.resolve();
    }
    // A second's wisps of four hosts take as many trips as one host's: one a
    // frame, past the first wisp of each.
    expect(batches.length).toBeLessThanOrEqual(60 + hosts.length);
    for (const { at, payloads } of batches.slice(hosts.length)) {
      expect(new Set(payloads.map((p) => p.from.id)).size).toBe(payloads.length);
      for (const p of payloads) expect(at - addedAt.get(`${p.from.id} ${p.x}`)).toBeLessThanOrEqual(SPACING_MS);
    }
  });

  test('flush sends what waits now, so that the next mark cannot pass it', () => {
    const { queue, sent } = fixture();
    queue.add(wisp('ana', 0.1));
    queue.add(wisp('bo', 0.1));
    queue.flush();
    expect(sent).toEqual([[wisp('ana', 0.1)], [wisp('bo', 0.1)]]);
    queue.flush();
    expect(sent).toHaveLength(2);
  });

  test('a refused or throwing send does not hold the queue up', async () => {
    const { queue, sent, refuse } = fixture();
    queue.add(wisp('ana', 0.1));
    queue.add(wisp('bo', 0.1));
    await refuse();
    expect(sent).toHaveLength(2);

    const calls = [];
    const throwing = createWispQueue((payloads) => {
      calls.push(payloads);
      throw new Error('bridge gone');
    });
    throwing.add(wisp('ana', 0.1));
    await Promise.resolve();
    await Promise.resolve();
    throwing.add(wisp('ana', 0.2));
    expect(calls).toHaveLength(2);
  });

  test(`no more than ${MOST_WAITING} wisps wait, however a host flips its arming`, () => {
    const { queue, sent } = fixture();
    queue.add(wisp('ana', 0.1));
    for (let i = 0; i <= MOST_WAITING; i++) queue.add(wisp('ana', 0.5, i % 2));
    expect(sent).toHaveLength(2);
    expect(sent[1]).toHaveLength(MOST_WAITING + 1);
    expect(queue.waiting).toBe(0);
  });
});
