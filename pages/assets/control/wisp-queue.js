// The guest's wisps on their way to the overlay. Each relayed "p" used to be
// one `draw` through the page bridge; with several hosts that is hundreds of
// trips a second, each costing the page, the bridge and the UI thread alike.
// Here a wisp goes at once when no earlier one is still on its way; those
// that arrive meanwhile wait and go together, in one `draw_batch`, as soon as
// the host has taken the last. While several hosts point, wisps also go at
// most once every SPACING_MS, one overlay frame: the overlay paints their
// wisps on its beat anyway, so one batch a frame carries a wisp of every host
// and the page, the bridge and the UI thread pay one trip a frame however
// many hosts point. A wisp waits at most a frame for it. One host's wisps,
// already a frame apart, never wait on the clock. Pure, so it is tested
// directly.
//
// While they wait, a sender's newer wisp takes the place of its older one
// only where the overlay would show the same either way: both armed alike,
// the same `from`, the newer at a real place, and the sender already drawn
// once (a first wisp also sets where its easing starts). The overlay applies
// a batch in one go, so it never painted the older one's target anyway.

export const SPACING_MS = 16;
// More than this many waiting wisps go at once, on their way or not: a host
// that flips its arming on every message cannot make the page hold more.
export const MOST_WAITING = 32;

const isPlace = (v) => typeof v === 'number' && Number.isFinite(v);
const armed = (payload) => payload?.a === 1;
const senderOf = (payload) => (typeof payload?.from?.id === 'string' ? payload.from.id : '');
const sameFrom = (a, b) =>
  a?.from?.id === b?.from?.id && a?.from?.slot === b?.from?.slot && a?.from?.name === b?.from?.name;

// `send(payloads)` hands wisps to the host and may return a promise settled
// once the host has taken them (its answer or its error); a one-way send
// returns nothing, and the wisps count as taken at once. `now` is a
// millisecond clock and `later(fn, ms)` runs `fn` once after `ms`.
export function createWispQueue(send, { now = () => performance.now(), later = (fn, ms) => setTimeout(fn, ms) } = {}) {
  let waiting = [];
  const lastOf = new Map(); // sender -> index of its newest waiting wisp
  const drawn = new Set(); // senders whose wisp went out since the last forget
  let onTheirWay = 0;
  let lastSent = -Infinity;
  let timer = false;

  function flush() {
    if (waiting.length === 0) return;
    const batch = waiting;
    waiting = [];
    lastOf.clear();
    for (const payload of batch) drawn.add(senderOf(payload));
    onTheirWay += 1;
    lastSent = now();
    // Sent before this returns: a mark sent right after must not pass it.
    let sent;
    try {
      sent = Promise.resolve(send(batch));
    } catch {
      sent = Promise.resolve();
    }
    sent
      .catch(() => {})
      .finally(() => {
        onTheirWay -= 1;
        sendWhenDue();
      });
  }

  // Several named hosts: a wisp without `from` (its host not yet in the peer
  // list) is the same host's, not another's.
  function severalDrawn() {
    let named = 0;
    for (const sender of drawn) if (sender && ++named > 1) return true;
    return false;
  }

  function sendWhenDue() {
    if (waiting.length === 0) return;
    if (waiting.length > MOST_WAITING) return flush();
    if (onTheirWay > 0) return; // its answer calls again
    const wait = severalDrawn() ? lastSent + SPACING_MS - now() : 0;
    if (wait <= 0) return flush();
    if (timer) return;
    timer = true;
    later(() => {
      timer = false;
      sendWhenDue();
    }, wait);
  }

  function add(payload) {
    const sender = senderOf(payload);
    const at = lastOf.get(sender);
    const older = at === undefined ? undefined : waiting[at];
    if (
      older !== undefined &&
      drawn.has(sender) &&
      armed(older) === armed(payload) &&
      sameFrom(older, payload) &&
      isPlace(payload?.x) &&
      isPlace(payload?.y)
    ) {
      waiting[at] = payload;
    } else {
      lastOf.set(sender, waiting.length);
      waiting.push(payload);
    }
    sendWhenDue();
  }

  return {
    add,
    // Sends what waits now: another mark is about to go, and must not pass it.
    flush,
    // The sender's marks are gone from the overlay: its next wisp is a first again.
    forget(sender) {
      drawn.delete(sender);
    },
    // A new room: every sender is new.
    reset() {
      drawn.clear();
    },
    get waiting() {
      return waiting.length;
    },
  };
}
