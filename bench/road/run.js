// The pointer's whole road on the real programs, and what it costs them.
//
// Two vantelo processes, each on its own Xvfb display with its own home, meet
// in one room of a real vantelo-relay on loopback; the host drags its aim area
// and arms with its arm key, as people do (the same steps as
// tests/e2e/room-visit.test.js). Then:
//
// - latency: pointer-mover moves the host's X pointer to a fresh position
//   of the aim area every 40-60 ms and stamps each move right after XSync;
//   the pages stamp, on the same wall clock, the moments the matching
//   cursor sample reaches the host's control page, the host sends "p" and
//   the guest's control page receives it; the guest's overlay window logs,
//   on the monotonic clock, when the pixels of each frame went out to the X
//   server and where the wisp was headed in that frame
//   (VANTELO_OVERLAY_FRAME_LOG). Each stamp is matched to its move by
//   position.
// - CPU: utime + stime of each program's process tree (the program and its
//   WebEngine helpers) over equal windows, while the host points at 60 Hz,
//   while the host stays armed with the pointer still and two kept notes on
//   both overlays, and while both sit idle in the room; beside them, the
//   relay, each X server, and a bare Qt WebEngine program with three empty
//   views, idle, as the machine's floor.
//
// - several hosts (--hosts N, N > 1): while the host still points at 60 Hz,
//   N - 1 bare relay clients join the room and point at 60 Hz too; the same
//   CPU windows, each host's way from its send of "p" to the guest's page,
//   against the host's own just before, alone, and then the latency moves
//   once more while the bare hosts go on pointing, each matched to the first
//   guest frame with the host's wisp headed for it (the frame log names every
//   armed wisp's target).
//
//   node bench/road/run.js [--moves N] [--window-s S] [--windows K] [--hosts N] [--json]
//                          [--app-env NAME=VALUE]...   (added to both programs' environment)
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { App, freePort, sleep, startXvfb, waitFor, webEngineEnv } from '../../tests/e2e/support/app.js';
import { listPages } from '../../tests/e2e/support/devtools.js';
import { percentOfCore, processTree, ticksBetween } from '../support/process-tree.js';
import { controlText, dragAimArea, enterRoom, waitForControlText } from '../../tests/e2e/support/room.js';
import { startRelay } from '../../tests/relay/client-harness.js';
import { quantise } from '../../pages/assets/control/relay/relay-wire.js';
import { bareHostDelays, startBareHosts } from './bare-hosts.js';

const options = { moves: 1000, 'window-s': 20, windows: 3, hosts: 1, json: false, 'app-env': [] };
for (let i = 2; i < process.argv.length; i++) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options)) throw new Error(`unknown option ${process.argv[i]}`);
  if (Array.isArray(options[name])) options[name].push(process.argv[++i]);
  else options[name] = typeof options[name] === 'boolean' ? true : Number(process.argv[++i]);
}

const build = process.env.VANTELO_BUILD_DIR || resolve('build');
const moverBinary = join(build, 'bench', 'road', 'pointer-mover');
const bareBinary = join(build, 'bench', 'startup', 'bare-webengine');
for (const binary of [moverBinary, bareBinary]) {
  if (!existsSync(binary))
    throw new Error(`${binary} not found: cmake --build build --target pointer-mover bare-webengine`);
}

const SCREEN = { w: 1440, h: 900 };
const CODE = 'RDBENCH42';
const ARM_KEY = 'alt+shift+a';

const loads = [];
const noteLoad = (when) => loads.push([when, readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')]);
// Each measured phase is announced on stderr with the programs' ids, so that
// a profiler can be attached to them for that phase.
const announce = (phase) =>
  process.stderr.write(`road: ${phase} host ${env.host.child.pid} guest ${env.guest.child.pid}\n`);

// Instrumentation ------------------------------------------------------------

// Stamps in a page, on the wall clock with the page's sub-millisecond
// resolution. Installed from outside over the DevTools protocol, after the
// page has started, so nothing in the pages knows about it:
// - the bridge's transport: every message from the native side passes its
//   onmessage before the page's own handlers see it; cursor events are kept
//   with their time;
// - the WebSocket class (already the relay redirect's subclass): sends of "p"
//   and the arrival of "p", stamped before the page's handler runs.
const INSTRUMENT = `(() => {
  if (window.__road) return true;
  const now = () => performance.timeOrigin + performance.now();
  const road = (window.__road = { on: false, native: [], sent: [], received: [] });
  const transport = window.qt.webChannelTransport;
  const onmessage = transport.onmessage;
  transport.onmessage = function (message) {
    if (road.on) {
      const t = now();
      const data = String(message.data);
      if (data.includes('"cursor"')) road.native.push([t, data]);
    }
    return onmessage.call(this, message);
  };
  const Base = window.WebSocket;
  window.WebSocket = class extends Base {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        if (road.on && typeof event.data === 'string' && event.data.includes('"k":"p"')) road.received.push([now(), event.data]);
      });
    }
    send(data) {
      if (road.on && typeof data === 'string' && data.includes('"k":"p"')) road.sent.push([now(), data]);
      return super.send(data);
    }
  };
  return true;
})()`;

// The page's clock (timeOrigin + now) minus the wall clock, in ms: read at
// the moment Date.now() ticks over, a few times, median.
const CLOCK_OFFSET = `(() => {
  const out = [];
  for (let k = 0; k < 9; k++) {
    const d0 = Date.now();
    let d;
    while ((d = Date.now()) === d0) {}
    out.push(performance.timeOrigin + performance.now() - d);
  }
  out.sort((a, b) => a - b);
  return out[4];
})()`;

const setRecording = (page, on) => page.evaluate(`window.__road.on = ${on}; true`);

// Processes -------------------------------------------------------------------

// The threads of one process: "comm" name -> ticks, names summed.
function threads(pid) {
  const out = new Map();
  let entries = [];
  try {
    entries = readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const tid of entries) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/[0-9]+$/, '');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(name, (out.get(name) || 0) + Number(fields[11]) + Number(fields[12]));
    } catch {
      // The process ended while it was being read.
    }
  }
  return out;
}

// CPU of each tree over one window, in % of one core, with each process's
// share and, for the tree's root, each thread's. Only processes alive at
// both ends count (a helper that started or ended inside the window is
// rare here; its share is left out rather than guessed).
async function cpuWindow(roots, seconds) {
  const before = Object.fromEntries(Object.entries(roots).map(([name, pid]) => [name, processTree(pid)]));
  const threadsBefore = Object.fromEntries(Object.entries(roots).map(([name, pid]) => [name, threads(pid)]));
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const elapsed = performance.now() - t0;
  const percent = (ticks) => percentOfCore(ticks, elapsed);
  const out = {};
  for (const [name, pid] of Object.entries(roots)) {
    const { total, byPid } = ticksBetween(before[name], processTree(pid));
    const rootThreads = {};
    for (const [thread, t] of threads(pid)) rootThreads[thread] = percent(t - (threadsBefore[name].get(thread) || 0));
    out[name] = percent(total);
    out[`${name}:processes`] = Object.fromEntries(Object.entries(byPid).map(([p, t]) => [p, percent(t)]));
    out[`${name}:threads`] = rootThreads;
  }
  return out;
}

// Which helper process runs each page: a page kept busy for a moment shows
// up as the process whose CPU time jumps.
async function rendererOfPages(app) {
  const out = {};
  for (const [label, page] of Object.entries(app.pages)) {
    const before = processTree(app.child.pid);
    await page.evaluate(
      '(() => { const end = performance.now() + 400; while (performance.now() < end) {} return true; })()',
    );
    let best = null;
    for (const [p, s] of processTree(app.child.pid)) {
      const gained = s.ticks - (before.get(p)?.ticks ?? s.ticks);
      if (p !== app.child.pid && (!best || gained > best.gained)) best = { p, gained };
    }
    out[best.p] = out[best.p] ? `${out[best.p]}+${label}` : label;
  }
  return out;
}

// The pointer mover: one XTest move per request, answered with the wall
// clock just before it and right after XSync, and the monotonic clock read
// beside the latter.
function startMover(display) {
  const child = spawn(moverBinary, [], {
    env: { ...process.env, DISPLAY: display },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const waiting = [];
  let ready;
  const started = new Promise((ok) => (ready = ok));
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') return ready();
    const [before, after, afterMono] = line.split(' ').map(Number);
    waiting.shift()?.({ before, after, afterMono });
  });
  return {
    started,
    move(x, y) {
      return new Promise((ok) => {
        waiting.push(ok);
        child.stdin.write(`${x} ${y}\n`);
      });
    },
    async stop() {
      child.stdin.end();
      await new Promise((ok) => (child.exitCode !== null ? ok() : child.once('exit', ok)));
    },
  };
}

// The bare Qt WebEngine program, idle on a display of its own.
async function startBare(display) {
  const port = await freePort();
  const home = mkdtempSync(join(tmpdir(), 'vantelo-road-bare-'));
  const child = spawn(bareBinary, [], { env: webEngineEnv({ display, home, port }), stdio: 'ignore' });
  await waitFor(async () => (await listPages(port)).length >= 3, { timeout: 60_000, what: 'the bare program' });
  return {
    pid: child.pid,
    async stop() {
      const exited = new Promise((ok) => child.once('exit', ok));
      child.kill('SIGTERM');
      await exited;
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// The room -------------------------------------------------------------------

const text = controlText;
const waitForText = waitForControlText;

// Statistics -------------------------------------------------------------------

const sorted = (values) => [...values].sort((a, b) => a - b);
const quantile = (values, q) => {
  const s = sorted(values);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
};
const median = (values) => {
  const s = sorted(values);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;

// A small deterministic generator, so every run walks the same positions.
function generator(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

// The overlay window's frame log: "overlay frame flushed at T ms, wisp
// target X,Y; X,Y..." per frame, T on the monotonic clock, then where each
// armed wisp was headed, in the window's pixels (no targets while none is
// armed; builds before several hosts' targets name the first wisp's alone).
// And "overlay mark at T ms, wisp target ..." per `draw` (or batch of them)
// reaching the window's UI thread.
const logLines = (head) =>
  new RegExp(`${head} at ([-\\d.e]+) ms(?:, wisp target ([-\\d.e]+,[-\\d.e]+(?:; [-\\d.e]+,[-\\d.e]+)*))?`, 'g');
const FLUSH_LINE = logLines('overlay frame flushed');
const MARK_LINE = logLines('overlay mark');
const stampsIn = (text, line) =>
  [...text.matchAll(line)].map((m) => ({
    t: Number(m[1]),
    targets: m[2] ? m[2].split('; ').map((xy) => xy.split(',').map(Number)) : [],
  }));
const flushesIn = (text) => stampsIn(text, FLUSH_LINE);
const marksIn = (text) => stampsIn(text, MARK_LINE);

// Frames each side's overlay window flushed in `ms`, read from their logs.
async function framesFlushed(ms) {
  const from = { host: env.host.stdout.length, guest: env.guest.stdout.length };
  await sleep(ms);
  return {
    host: flushesIn(env.host.stdout.slice(from.host)).length,
    guest: flushesIn(env.guest.stdout.slice(from.guest)).length,
  };
}

// Several hosts ------------------------------------------------------------------

const SAMPLE_MS = 5000;
const frameKey = (data) => {
  const m = JSON.parse(data);
  return `${m.x},${m.y},${m.t}`;
};

// Both pages' "p" stamps over SAMPLE_MS, on the wall clock.
async function sampleRoad(pages) {
  for (const page of Object.values(pages))
    await page.evaluate('window.__road.sent = []; window.__road.received = []; window.__road.on = true; true');
  await sleep(SAMPLE_MS);
  for (const page of Object.values(pages)) await setRecording(page, false);
  const off = result.clockOffsetMs;
  const shift = (list, offset) => list.map(([t, data]) => [t - offset, data]);
  return {
    sent: shift(await pages.host.evaluate('window.__road.sent'), off.host),
    received: shift(await pages.guest.evaluate('window.__road.received'), off.guest),
  };
}

// The real host's send -> the guest page gets it, ms.
function realHostDelays({ sent, received }) {
  const sentAt = new Map(sent.map(([t, data]) => [frameKey(data), t]));
  return received.filter(([, data]) => sentAt.has(frameKey(data))).map(([t, data]) => t - sentAt.get(frameKey(data)));
}

// Run while the real host points at 60 Hz: its road alone, then with the
// bare hosts pointing too, and the CPU windows of the latter; last, with the
// bare hosts still pointing, `latencyMoves` (given their ids).
async function severalHosts(pages, roots, cpu, latencyMoves) {
  const alone = realHostDelays(await sampleRoad(pages));
  const bare = await startBareHosts(options.hosts - 1, env.relay.port, CODE);
  try {
    await sleep(2000);
    announce(`${options.hosts} hosts pointing`);
    cpu.hosts = [];
    for (let k = 0; k < options.windows; k++) cpu.hosts.push(await cpuWindow(roots, options['window-s']));
    result.overlayFrames.hosts = await framesFlushed(2000);
    bare.forget();
    const road = await sampleRoad(pages);
    result.severalHosts = {
      bareRateHz: bare.ticksPerSecond(),
      alone,
      together: { host: realHostDelays(road), ...Object.fromEntries(bareHostDelays(bare.hosts, road.received)) },
    };
    await latencyMoves(new Set(bare.hosts.map((h) => h.id)));
  } finally {
    await bare.stop();
  }
}

// Main ---------------------------------------------------------------------------

let roots = null;
const env = { relay: null, xs: [], host: null, guest: null, mover: null, bare: null };
const result = { options, loads, clockOffsetMs: {}, overlayFrames: {} };

async function cleanup() {
  await env.mover?.stop().catch(() => {});
  await env.bare?.stop().catch(() => {});
  for (const app of [env.host, env.guest]) {
    await app?.stop().catch(() => {});
    app?.cleanup();
  }
  await env.relay?.stop().catch(() => {});
  for (const x of env.xs) await x.stop().catch(() => {});
}

try {
  noteLoad('start');
  env.relay = await startRelay();
  const hostX = await startXvfb(SCREEN);
  env.xs.push(hostX);
  const guestX = await startXvfb(SCREEN);
  env.xs.push(guestX);
  const appEnv = {
    ...Object.fromEntries(
      options['app-env'].map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]),
    ),
    VANTELO_OVERLAY_FRAME_LOG: '1',
  };
  env.host = await App.launch({ display: hostX.display, env: appEnv });
  env.guest = await App.launch({ display: guestX.display, env: appEnv });
  for (const app of [env.host, env.guest]) {
    await app.redirectRelay(env.relay.port);
    await app.pages.main.evaluate(INSTRUMENT);
  }
  result.renderers = { host: await rendererOfPages(env.host), guest: await rendererOfPages(env.guest) };
  const pages = { host: env.host.pages.main, guest: env.guest.pages.main };

  await enterRoom(env.guest, 'view', CODE);
  await waitForText(env.guest, 'status-text', 'Connected');
  await enterRoom(env.host, 'point', CODE);
  await waitForText(env.host, 'status-text', 'Connected — room is now full');
  // Clear of the control window (480 × 800 at the screen's corner, as no
  // window manager places it): a pointer over its web view would have
  // Chromium track hover and repaint the page, which no host pointing at a
  // call window pays.
  const aim = await dragAimArea(env.host, CODE, SCREEN, [
    [600, 200],
    [700, 260],
    [900, 380],
    [1080, 500],
  ]);
  await env.host.xdotool('key', ARM_KEY);
  await waitForText(env.host, 'armed-text', 'Pointing — they can see the wisp');
  result.aim = aim;

  for (const [name, page] of Object.entries(pages)) result.clockOffsetMs[name] = await page.evaluate(CLOCK_OFFSET);

  env.mover = startMover(hostX.display);
  await env.mover.started;

  // Latency ----------------------------------------------------------------------
  const random = generator(20261215);
  const used = new Set();
  const position = () => {
    // Whole pixels strictly inside the aim area, never the same twice.
    for (;;) {
      const x = Math.ceil(aim.x) + 2 + Math.floor(random() * (Math.floor(aim.w) - 4));
      const y = Math.ceil(aim.y) + 2 + Math.floor(random() * (Math.floor(aim.h) - 4));
      if (!used.has(`${x},${y}`)) {
        used.add(`${x},${y}`);
        return { x, y };
      }
    }
  };
  // A position as steps of 1/4096, the wire's quantum: from the host's pixel,
  // and from the guest overlay's pixel (the same fractions of its screen).
  const wireKey = (x, y) => `${quantise((x - aim.x) / aim.w)},${quantise((y - aim.y) / aim.h)}`;
  const overlayKey = (x, y) => `${quantise(x / SCREEN.w)},${quantise(y / SCREEN.h)}`;

  // The latency moves, matched stamp by stamp; while other hosts point,
  // their "p" (by sender id) are left out.
  const measureLatency = async (label, otherHosts = new Set()) => {
    // A few moves first, unrecorded, so that every path has run once.
    for (let i = 0; i < 20; i++) {
      const p = position();
      await env.mover.move(p.x, p.y);
      await sleep(50);
    }
    for (const page of Object.values(pages)) await setRecording(page, true);
    const flushFrom = env.guest.stdout.length;
    const moves = [];
    for (let i = 0; i < options.moves; i++) {
      const p = position();
      const stamp = await env.mover.move(p.x, p.y);
      moves.push({ ...p, ...stamp });
      // 40-60 ms apart, so each move is sampled on its own.
      const gap = 40 + 20 * random();
      await sleep(Math.max(0, stamp.after + gap - Date.now()));
    }
    await sleep(1000); // the last move's way through
    for (const page of Object.values(pages)) await setRecording(page, false);
    const flushes = flushesIn(env.guest.stdout.slice(flushFrom));
    const marks = marksIn(env.guest.stdout.slice(flushFrom));
    noteLoad(`after latency, ${label}`);

    const records = {};
    for (const [name, page] of Object.entries(pages)) {
      records[name] = await page.evaluate('window.__road');
      await page.evaluate('window.__road.native = []; window.__road.sent = []; window.__road.received = []; true');
    }
    const off = result.clockOffsetMs;
    // First stamp per key; keys never repeat within the run.
    const firstBy = (list, keyOf, offset) => {
      const map = new Map();
      for (const [t, data] of list) {
        const key = keyOf(data);
        if (key !== null && !map.has(key)) map.set(key, t - offset);
      }
      return map;
    };
    const cursorKey = (data) => {
      const message = JSON.parse(data);
      if (message.args?.[0] !== 'cursor') return null;
      const payload = JSON.parse(message.args[1]);
      return `${payload.x},${payload.y}`;
    };
    const wire = (data) => {
      const m = JSON.parse(data);
      return `${m.x},${m.y}`;
    };
    const cursorAt = firstBy(records.host.native, cursorKey, off.host);
    const sentAt = firstBy(records.host.sent, wire, off.host);
    const receivedAt = firstBy(
      records.guest.received.filter(([, data]) => !otherHosts.has(JSON.parse(data).id)),
      wire,
      off.guest,
    );
    // The first flushed frame with a wisp headed for the sample; the other
    // hosts' wisps are never headed for the moves' fresh positions.
    const firstHeaded = (stamps) => {
      const map = new Map();
      for (const { t, targets } of stamps) {
        for (const [x, y] of targets) {
          const key = overlayKey(x, y);
          if (!map.has(key)) map.set(key, t);
        }
      }
      return map;
    };
    const flushedAt = firstHeaded(flushes);
    const markedAt = firstHeaded(marks);
    // The wall clock minus the monotonic one, read back to back by the mover.
    const wallMinusMono = median(moves.map((m) => m.after - m.afterMono));
    const wallMinusMonoSpreadMs = Math.max(...moves.map((m) => m.after - m.afterMono - wallMinusMono));

    const rows = [];
    let missing = 0;
    const lost = { cursor: 0, sent: 0, received: 0, flushed: 0 };
    for (const m of moves) {
      const key = wireKey(m.x, m.y);
      const c = cursorAt.get(`${m.x},${m.y}`);
      const s = sentAt.get(key);
      const r = receivedAt.get(key);
      const f = flushedAt.get(key);
      // A build without the mark log has no split of the guest's hop.
      const k = markedAt.get(key);
      if ([c, s, r, f].some((t) => t === undefined)) {
        missing++;
        // The first stage without a stamp: a move the sampler never saw alone
        // (the next one came first) has no cursor sample of its own.
        lost[['cursor', 'sent', 'received', 'flushed'][[c, s, r, f].findIndex((t) => t === undefined)]]++;
        continue;
      }
      rows.push({
        total: f - m.afterMono,
        sampler: c - m.after,
        hostPage: s - c,
        relay: r - s,
        guest: f + wallMinusMono - r,
        guestChannel: k === undefined ? undefined : k + wallMinusMono - r,
        guestFrame: k === undefined ? undefined : f - k,
        xsync: m.after - m.before,
      });
    }
    return { moves: moves.length, matched: rows.length, missing, lost, rows, wallMinusMonoSpreadMs };
  };
  result.latency = { 'one host': await measureLatency('one host') };

  // CPU ------------------------------------------------------------------------
  const bareX = await startXvfb(SCREEN);
  env.xs.push(bareX);
  env.bare = await startBare(bareX.display);
  await sleep(3000); // the bare program's pages settle
  roots = {
    host: env.host.child.pid,
    guest: env.guest.child.pid,
    relay: env.relay.child.pid,
    hostX: hostX.process.pid,
    guestX: guestX.process.pid,
    bare: env.bare.pid,
  };
  const cpu = { pointing: [], rest: [], idle: [] };

  // Pointing at 60 Hz: a circle in the aim area, a move every 1/60 s.
  let pointing = true;
  let sent = 0;
  const pointer = (async () => {
    const t0 = performance.now();
    while (pointing) {
      const angle = (sent / 60) * 2 * Math.PI * 0.5;
      const x = Math.round(aim.x + aim.w * (0.5 + 0.35 * Math.cos(angle)));
      const y = Math.round(aim.y + aim.h * (0.5 + 0.35 * Math.sin(angle)));
      await env.mover.move(x, y);
      sent++;
      await sleep(Math.max(0, t0 + (sent * 1000) / 60 - performance.now()));
    }
  })();
  await sleep(2000);
  const pointingStart = { t: performance.now(), sent };
  announce('pointing');
  for (let k = 0; k < options.windows; k++) cpu.pointing.push(await cpuWindow(roots, options['window-s']));
  result.pointingRateHz = ((sent - pointingStart.sent) * 1000) / (performance.now() - pointingStart.t);
  result.overlayFrames.pointing = await framesFlushed(2000);
  // The circle stops for the latency moves with several hosts: they need the
  // host's pointer to themselves, as alone.
  const stopPointing = async () => {
    pointing = false;
    await pointer;
  };
  if (options.hosts > 1) {
    await severalHosts(pages, roots, cpu, async (otherHosts) => {
      await stopPointing();
      result.latency[`with ${options.hosts - 1} more`] = await measureLatency('several hosts', otherHosts);
    });
  }
  await stopPointing();
  noteLoad('after pointing');

  // At rest: still armed, the pointer still, and two notes sent and kept
  // (Stay is the default) on both overlays. Nothing on screen changes.
  for (const note of ['ls -la ~/Downloads', 'https://example.test/a/long/path?with=query']) {
    await env.host.pages.main.evaluate(`(() => {
      const composer = document.getElementById('composer');
      composer.value = ${JSON.stringify(note)};
      composer.dispatchEvent(new Event('input'));
      document.getElementById('send-text').click();
      return true;
    })()`);
  }
  await waitFor(
    () => env.guest.pages.main.evaluate(`document.querySelectorAll('#inbox .note:not(.live)').length === 2`),
    { what: "two finished notes in the guest's inbox" },
  );
  await sleep(3000); // the wisp settles and its trail fades
  result.overlayFrames.rest = await framesFlushed(2000);
  announce('rest');
  for (let k = 0; k < options.windows; k++) cpu.rest.push(await cpuWindow(roots, options['window-s']));
  noteLoad('after rest');

  // Idle in the room: marks cleared, disarmed, still connected; the wisp has
  // faded before the first window.
  await env.host.pages.main.evaluate(`document.getElementById('clear-marks').click(), true`);
  await env.host.xdotool('key', ARM_KEY);
  await waitForText(env.host, 'armed-text', 'Not pointing');
  await sleep(4000);
  result.overlayFrames.idle = await framesFlushed(2000);
  announce('idle');
  for (let k = 0; k < options.windows; k++) cpu.idle.push(await cpuWindow(roots, options['window-s']));
  if ((await text(env.host, 'status-text')) !== 'Connected — room is now full')
    throw new Error('the room fell apart while idle');
  noteLoad('end');
  result.cpu = cpu;
} finally {
  await cleanup();
}

// Report -------------------------------------------------------------------------
// The latency phases side by side: one host, and with more hosts pointing.
const latencies = Object.entries(result.latency);
const hops = [
  ['total (X move → guest overlay frame flushed)', 'total'],
  ['sampler (X move → host page gets `cursor`)', 'sampler'],
  ['host page (`cursor` → WebSocket send of `p`)', 'hostPage'],
  ['relay (host send → guest page gets `p`)', 'relay'],
  ['guest (`p` → overlay frame showing it flushed)', 'guest'],
  ['– guest page `p` → its `draw` on the UI thread', 'guestChannel'],
  ['– `draw` on the UI thread → frame flushed', 'guestFrame'],
];
const f = (n) => n.toFixed(1);
const lines = [];
for (const [label, latency] of latencies) {
  const slow = latency.rows.filter((r) => r.total > 40).length;
  lines.push(
    `${label}: ${latency.matched} of ${latency.moves} moves matched at every stamp; first stamp missing for the others: ` +
      Object.entries(latency.lost)
        .map(([k, v]) => `${k} ${v}`)
        .join(', ') +
      `; flushed more than 40 ms after the move: ${slow} (${((100 * slow) / latency.rows.length).toFixed(1)} %); ` +
      `XTest move + XSync itself: median ${median(latency.rows.map((r) => r.xsync)).toFixed(2)} ms; ` +
      `wall minus monotonic clock spread ${latency.wallMinusMonoSpreadMs.toFixed(3)} ms.`,
  );
}
lines.push('');
const latencyColumns = ['p50 ms', 'p99 ms', 'max ms', 'mean ms', 'share of the mean total'];
lines.push(
  `| hop | ${latencies.flatMap(([label]) => latencyColumns.map((c) => (latencies.length > 1 ? `${label}: ${c}` : c))).join(' | ')} |`,
);
lines.push(`|---|${latencies.flatMap(() => latencyColumns.map(() => '---|')).join('')}`);
for (const [label, key] of hops) {
  const cells = latencies.flatMap(([, { rows }]) => {
    const values = rows.map((r) => r[key]).filter((v) => v !== undefined);
    if (values.length === 0) return latencyColumns.map(() => '');
    const share = key === 'total' ? '100 %' : `${((100 * mean(values)) / mean(rows.map((r) => r.total))).toFixed(0)} %`;
    return [f(median(values)), f(quantile(values, 0.99)), f(Math.max(...values)), f(mean(values)), share];
  });
  if (cells.every((c) => c === '')) continue;
  lines.push(`| ${label} | ${cells.join(' | ')} |`);
}
lines.push('');
lines.push(
  `goals: p50 <= 20 ms, p99 <= 40 ms. ` +
    `Page clock minus wall clock, ms: ${Object.entries(result.clockOffsetMs)
      .map(([k, v]) => `${k} ${v.toFixed(2)}`)
      .join(', ')} (subtracted).`,
);
lines.push('');
const phases = [
  ['idle in the room', 'idle'],
  ['armed at rest, two kept notes', 'rest'],
  ['pointing at 60 Hz', 'pointing'],
  ...(result.cpu.hosts ? [[`${options.hosts} hosts pointing at 60 Hz`, 'hosts']] : []),
];
const cpuCell = (phase, name) => {
  const values = result.cpu[phase].map((w) => w[name]);
  return `${median(values).toFixed(2)} (${Math.min(...values).toFixed(2)}–${Math.max(...values).toFixed(2)})`;
};
lines.push(
  `| % of one core, median (range) of ${options.windows} windows of ${options['window-s']} s | ${phases.map(([label]) => label).join(' | ')} |`,
);
lines.push(`|---|${phases.map(() => '---|').join('')}`);
for (const [label, name] of [
  ['host: vantelo + WebEngine helpers', 'host'],
  ['guest: vantelo + WebEngine helpers', 'guest'],
  ["host's X server", 'hostX'],
  ["guest's X server", 'guestX'],
  ['vantelo-relay', 'relay'],
  ['baseline: bare WebEngine, idle', 'bare'],
]) {
  lines.push(`| ${label} | ${phases.map(([, phase]) => cpuCell(phase, name)).join(' | ')} |`);
}
lines.push('');
lines.push(
  `goals: idle <= 1 % each side; guest at rest with kept notes <= 1 %; pointing: guest <= 8 %, host <= 10 %. ` +
    `Moves while pointing: ${result.pointingRateHz.toFixed(1)} a second.`,
);
lines.push(
  `overlay frames flushed in 2 s, host / guest: ${Object.entries(result.overlayFrames)
    .map(([phase, n]) => `${phase} ${n.host} / ${n.guest}`)
    .join('; ')}`,
);
lines.push('');
if (result.severalHosts) {
  const { alone, together, bareRateHz } = result.severalHosts;
  const guestCpu = (phase) => median(result.cpu[phase].map((w) => w.guest));
  lines.push(
    `Several hosts: the guest's CPU with ${options.hosts} hosts is ${(guestCpu('hosts') / guestCpu('pointing')).toFixed(2)} ` +
      `times that with one (goal <= 2); bare hosts sent ${bareRateHz.toFixed(1)} "p" a second each.`,
  );
  lines.push('');
  lines.push(`| send of \`p\` → guest page gets it, ms, ${SAMPLE_MS / 1000} s each | n | p50 | p99 | max |`);
  lines.push('|---|---|---|---|---|');
  const row = (label, values) =>
    values.length
      ? `| ${label} | ${values.length} | ${f(median(values))} | ${f(quantile(values, 0.99))} | ${f(Math.max(...values))} |`
      : `| ${label} | 0 | | | |`;
  lines.push(row('the host alone', alone));
  for (const [who, values] of Object.entries(together)) {
    lines.push(row(who === 'host' ? `the host, with ${options.hosts - 1} more` : `bare host ${who}`, values));
  }
  lines.push('');
}
// Where each side's CPU goes: the program's own process (its busiest threads)
// and each helper process, named by the page it runs.
const shareOf = (phase, side, pick) => median(result.cpu[phase].map((w) => pick(w) ?? 0));
const sidePhases = ['idle', 'rest', 'pointing', ...(result.cpu.hosts ? ['hosts'] : [])];
lines.push(
  `| where it goes, % of one core, median | ${['host', 'guest'].flatMap((side) => sidePhases.map((p) => `${side} ${p}`)).join(' | ')} |`,
);
lines.push(`|---|${sidePhases.map(() => '---|---|').join('')}`);
const shareRows = new Map();
const rowFor = (label) => {
  if (!shareRows.has(label))
    shareRows.set(
      label,
      Object.fromEntries(['host', 'guest'].map((side) => [side, Object.fromEntries(sidePhases.map((p) => [p, 0]))])),
    );
  return shareRows.get(label);
};
for (const side of ['host', 'guest']) {
  const pids = new Set(result.cpu.pointing.flatMap((w) => Object.keys(w[`${side}:processes`])));
  for (const pid of pids) {
    const label =
      Number(pid) === roots[side]
        ? 'vantelo process'
        : result.renderers[side][pid]
          ? `renderer: ${result.renderers[side][pid]}`
          : 'other helpers';
    for (const phase of sidePhases)
      rowFor(label)[side][phase] += shareOf(phase, side, (w) => w[`${side}:processes`][pid]);
  }
  const busiest = Object.keys(result.cpu.pointing[0][`${side}:threads`])
    .map((thread) => [thread, shareOf('pointing', side, (w) => w[`${side}:threads`][thread])])
    .sort((a, b) => b[1] - a[1])
    .slice(0, 4);
  for (const [thread] of busiest) {
    for (const phase of sidePhases)
      rowFor(`vantelo thread ${thread}`)[side][phase] = shareOf(phase, side, (w) => w[`${side}:threads`][thread]);
  }
}
for (const [label, v] of shareRows) {
  lines.push(
    `| ${label} | ${['host', 'guest']
      .flatMap((side) => sidePhases.map((phase) => v[side][phase].toFixed(2)))
      .join(' | ')} |`,
  );
}
lines.push('');
lines.push(`load average (1, 5, 15 min): ${loads.map(([when, l]) => `${when} ${l}`).join('; ')}`);
console.log(lines.join('\n'));
if (options.json) console.log(JSON.stringify(result));
