// Frame cost of the overlay page in Chromium, and proof that an idle overlay
// requests no animation frames.
//
//   npx vite build --config pages/vite.config.js
//   node bench/overlay/run.js [--frames 600] [--json]
//
// Each frame callback is timed twice: the page's own work (frame step and
// canvas calls) and that work plus a 1-pixel read-back, which forces the
// canvas to rasterise what was recorded. The baseline is a frame on the same
// canvas that only clears it, timed the same way, in the same page and run.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, pagesDir, servePages } from '../../tests/browser/support/pages.js';

const args = process.argv.slice(2);
const FRAMES = Number(args[args.indexOf('--frames') + 1]) || 600;
const WARMUP = 60;
const IDLE_MS = 2000;
const VIEWPORT = { width: 1440, height: 900 };

// Installed before the page's scripts: a fake host that only delivers events,
// and a wrapper around requestAnimationFrame that counts and times callbacks.
function instrument() {
  const listeners = [];
  window.__vanteloTestHost = {
    invoke: (name, argsJson, callback) => setTimeout(() => callback('{"ok":null}'), 0),
    emitted: { connect: (fn) => listeners.push(fn) }, // the bridge's host signal
    emit: (name, payload) => listeners.forEach((fn) => fn(name, JSON.stringify(payload ?? null))),
  };
  const bench = { calls: 0, work: [], total: [], recording: false, beforeFrame: null };
  window.__bench = bench;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    bench.calls += 1;
    return request((T) => {
      if (bench.beforeFrame) bench.beforeFrame(T);
      const ctx = document.getElementById('c').getContext('2d');
      const t0 = performance.now();
      callback(T);
      const t1 = performance.now();
      ctx.getImageData(0, 0, 1, 1);
      const t2 = performance.now();
      if (bench.recording) {
        bench.work.push(t1 - t0);
        bench.total.push(t2 - t0);
      }
    });
  };
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  return { n: sorted.length, median: quantile(sorted, 0.5), p99: quantile(sorted, 0.99) };
}

async function collect(tab, frames) {
  // Let the loop settle (JIT, caches) before recording.
  const start = await tab.evaluate(() => window.__bench.calls);
  await tab.waitForFunction((n) => window.__bench.calls >= n, start + WARMUP, { polling: 100, timeout: 120_000 });
  await tab.evaluate(() => Object.assign(window.__bench, { work: [], total: [], recording: true }));
  await tab.waitForFunction((n) => window.__bench.total.length >= n, frames, { polling: 200, timeout: 300_000 });
  return tab.evaluate(() => {
    window.__bench.recording = false;
    return { work: window.__bench.work, total: window.__bench.total };
  });
}

// The baseline: a loop of our own on the page's canvas that clears it every frame.
async function measureBaseline(tab, frames) {
  await tab.evaluate(() => {
    const canvas = document.getElementById('c');
    const ctx = canvas.getContext('2d');
    window.__baselineRunning = true;
    const frame = () => {
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.restore();
      if (window.__baselineRunning) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  const samples = await collect(tab, frames);
  await tab.evaluate(() => {
    window.__baselineRunning = false;
  });
  await tab.waitForTimeout(100);
  return samples;
}

// The load: an armed wisp circling (so the trail is always full), two pulses a
// frame (so the cap of 40 is always reached) and 40 notes of three lines, half
// of them still being typed (caret). `parts` picks which of the three run.
const ALL = ['wisp', 'pulses', 'notes'];

async function startLoad(tab, parts) {
  await tab.evaluate((on) => {
    const host = window.__vanteloTestHost;
    if (on.includes('notes')) {
      for (let i = 0; i < 40; i += 1) {
        host.emit('text', {
          m: `note-${i}`,
          x: (i % 8) / 8,
          y: Math.floor(i / 8) / 5,
          s: `note ${i}: curl -fsSL https://example.test/x\nsecond line ${'·'.repeat(i % 12)}\nthird`,
          end: i % 2,
          keep: 1,
        });
      }
    }
    let n = 0;
    window.__bench.beforeFrame = (T) => {
      if (on.includes('wisp')) {
        const angle = T / 400;
        host.emit('wisp', { x: 0.5 + 0.3 * Math.cos(angle), y: 0.5 + 0.3 * Math.sin(angle), a: 1 });
      }
      if (on.includes('pulses')) {
        for (let k = 0; k < 2; k += 1) {
          n += 1;
          host.emit('pulse', { x: ((n * 37) % 100) / 100, y: ((n * 61) % 100) / 100, b: n % 2 ? 2 : 0 });
        }
      }
    };
    // Without notes nothing is alive until the first event: start the loop.
    host.emit('wisp', { x: 0.5, y: 0.5, a: on.includes('wisp') ? 1 : 0 });
  }, parts);
}

async function stopLoad(tab) {
  return tab.evaluate(() => {
    const host = window.__vanteloTestHost;
    window.__bench.beforeFrame = null;
    host.emit('wisp', { x: 0.5, y: 0.5, a: 0 });
    host.emit('clear-marks', null);
    const start = performance.now();
    // Wait until no frame has been requested for a while, then report when the last one was.
    return new Promise((done) => {
      let lastCalls = window.__bench.calls;
      let lastChange = performance.now();
      const poll = setInterval(() => {
        if (window.__bench.calls !== lastCalls) {
          lastCalls = window.__bench.calls;
          lastChange = performance.now();
        } else if (performance.now() - lastChange > 500) {
          clearInterval(poll);
          done(Math.round(lastChange - start));
        }
      }, 20);
    });
  });
}

async function idleCalls(tab, ms) {
  const before = await tab.evaluate(() => window.__bench.calls);
  await tab.waitForTimeout(ms);
  return (await tab.evaluate(() => window.__bench.calls)) - before;
}

async function runCase(browser, url, deviceScaleFactor) {
  const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor });
  const tab = await context.newPage();
  const errors = [];
  tab.on('pageerror', (err) => errors.push(String(err)));
  await tab.addInitScript(instrument);
  await tab.goto(`${url}/overlay.html`);
  await tab.waitForTimeout(IDLE_MS);
  const idleAfterLoad = await tab.evaluate(() => window.__bench.calls);
  const backing = await tab.evaluate(
    () => `${document.getElementById('c').width}x${document.getElementById('c').height}`,
  );

  const baseA = await measureBaseline(tab, FRAMES / 2);
  const loads = [];
  let stoppedAfter = 0;
  let idleAfterLoadEnded = 0;
  for (const parts of [['wisp'], ['pulses'], ['notes'], ALL]) {
    console.error(`dpr ${deviceScaleFactor}: ${parts.join(' + ')}`);
    await startLoad(tab, parts);
    const samples = await collect(tab, FRAMES);
    stoppedAfter = Math.max(stoppedAfter, await stopLoad(tab));
    idleAfterLoadEnded += await idleCalls(tab, IDLE_MS / 4);
    loads.push({ label: parts === ALL ? 'full load' : parts[0], samples });
  }
  idleAfterLoadEnded += await idleCalls(tab, IDLE_MS);
  const baseB = await measureBaseline(tab, FRAMES / 2);
  await context.close();

  const baseline = { work: [...baseA.work, ...baseB.work], total: [...baseA.total, ...baseB.total] };
  return {
    deviceScaleFactor,
    backing,
    errors,
    idleAfterLoad,
    idleAfterLoadEnded,
    stoppedAfter,
    baseline: { work: summary(baseline.work), total: summary(baseline.total) },
    loads: loads.map(({ label, samples }) => ({
      label,
      work: summary(samples.work),
      total: summary(samples.total),
    })),
  };
}

function fmt(ms) {
  return `${ms.toFixed(3)} ms`;
}

function report(result) {
  const { baseline } = result;
  const lines = [
    `viewport ${VIEWPORT.width}x${VIEWPORT.height} at device pixel ratio ${result.deviceScaleFactor} (canvas ${result.backing})`,
    `  idle: ${result.idleAfterLoad} animation frames requested in ${IDLE_MS} ms after load; ` +
      `${result.idleAfterLoadEnded} once each load ended (loop stopped at most ${result.stoppedAfter} ms after the last event)`,
  ];
  for (const [label, key] of [
    ['page work', 'work'],
    ['work + raster', 'total'],
  ]) {
    const b = baseline[key];
    lines.push(`  ${label}: baseline (clear only) median ${fmt(b.median)}, p99 ${fmt(b.p99)}`);
    for (const load of result.loads) {
      const l = load[key];
      lines.push(
        `    ${load.label.padEnd(9)} median ${fmt(l.median)} (${(l.median / b.median).toFixed(1)}x), ` +
          `p99 ${fmt(l.p99)} (${(l.p99 / b.p99).toFixed(1)}x)` +
          (load.label === 'full load' ? ` | goal < 4 ms: ${l.median < 4 && l.p99 < 4 ? 'met' : 'not met'}` : ''),
      );
    }
  }
  if (result.errors.length) lines.push(`  page errors: ${result.errors.join('; ')}`);
  return lines.join('\n');
}

const dir = pagesDir();
if (!existsSync(join(dir, 'overlay.html'))) {
  console.error(
    `overlay bench: ${join(dir, 'overlay.html')} missing: build the pages first (npx vite build --config pages/vite.config.js)`,
  );
  process.exit(2);
}
const server = await servePages(dir);
const browser = await launchBrowser();
try {
  const results = [];
  for (const ratio of [1, 2]) results.push(await runCase(browser, server.url, ratio));
  if (args.includes('--json')) console.log(JSON.stringify(results, null, 2));
  else {
    console.log(
      `overlay frame cost, ${FRAMES} frames per measure; full load = wisp + full trail + 40 pulses + 40 notes`,
    );
    for (const r of results) console.log(report(r));
  }
  const idleFailed = results.some((r) => r.idleAfterLoad !== 0 || r.idleAfterLoadEnded !== 0);
  process.exitCode = idleFailed ? 1 : 0;
} finally {
  await browser.close();
  await server.close();
}
