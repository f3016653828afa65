// Start-up time and the PSS of the whole process tree with the three pages
// loaded, for vantelo and for a bare Qt WebEngine program with three empty
// views, alternating runs in one session. Prints medians and the ratios
// against the bare program:
//
// - load: process start to the control page's load event (both programs);
// - usable (vantelo only): process start to the moment the control page has
//   finished its own start-up, has its three font families loaded and shows
//   the display list, against the bare program's load event;
// - PSS of the process tree three seconds after that.
//
//   node bench/startup/run.js [runs=7]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { freePort, sleep, startXvfb, waitFor, webEngineEnv } from '../../tests/e2e/support/app.js';
import { listPages, PageSession } from '../../tests/e2e/support/devtools.js';
import { processTree } from '../support/process-tree.js';

const build = process.env.VANTELO_BUILD_DIR || resolve('build');
const programs = {
  vantelo: join(build, 'src', 'vantelo'),
  bare: join(build, 'bench', 'startup', 'bare-webengine'),
};
const runs = Number(process.argv[2] || 7);

function treePssKiB(pid) {
  let total = 0;
  for (const p of processTree(pid).keys()) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
    } catch {
      // The process ended while it was being read.
    }
  }
  return total;
}

// Runs inside the control page and resolves at the first moment the page is
// usable: its start-up has finished (data-ready), the faces it draws with are
// loaded (Fraunces 700 title, Manrope 400 body, JetBrains Mono 500 labels) and
// the display list has an option. The time is read in the page, at that
// moment, so the figure does not depend on how often we ask from outside.
// It re-checks on every change that can complete a condition (a DOM mutation,
// the end of a font load) and, as a safety net, every 50 ms; `by` tells which
// one saw it. `already` means everything held when the probe arrived, so the
// time is only an upper bound. document.fonts.check() alone would not do: it
// also answers true when no face of the family exists at all.
const usableProbe = `new Promise((resolve, reject) => {
  if (!location.pathname.endsWith('/index.html')) {
    reject(new Error('not the control page yet: ' + location.href));
    return;
  }
  const faces = [['Fraunces', '700', '700 21px Fraunces'], ['Manrope', '400', '400 14.5px Manrope'],
                 ['JetBrains Mono', '500', '500 10.5px "JetBrains Mono"']];
  const epoch = () => performance.timeOrigin + performance.now();
  const first = {};
  const note = (name, ok) => { if (ok && first[name] === undefined) first[name] = epoch(); return ok; };
  const holds = () => {
    const loaded = new Set([...document.fonts].filter((f) => f.status === 'loaded')
      .map((f) => f.family.replace(/["']/g, '') + ' ' + f.weight));
    const display = document.getElementById('display');
    const ready = note('ready', document.documentElement.dataset.ready === 'true');
    const fonts = note('fonts', document.fonts.status === 'loaded' &&
      faces.every(([family, weight, font]) => loaded.has(family + ' ' + weight) && document.fonts.check(font)));
    const list = note('display', !!display && display.options.length > 0);
    return ready && fonts && list;
  };
  let done = false;
  let timer;
  let giveUp;
  const observer = new MutationObserver(() => check('mutation'));
  const finish = (by) => {
    done = true;
    observer.disconnect();
    document.fonts.removeEventListener('loadingdone', onFonts);
    clearInterval(timer);
    clearTimeout(giveUp);
    resolve({ at: epoch(), wallNow: Date.now(), by, first,
              loadEventEnd: performance.timing.loadEventEnd || 0 });
  };
  function check(by) { if (!done && holds()) finish(by); }
  function onFonts() { check('fonts'); }
  if (holds()) { finish('already'); return; }
  observer.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-ready'] });
  document.fonts.addEventListener('loadingdone', onFonts);
  document.fonts.ready.then(() => check('fonts'));
  timer = setInterval(() => check('interval'), 50);
  giveUp = setTimeout(() => {
    done = true;
    observer.disconnect();
    clearInterval(timer);
    reject(new Error('control page not usable after 30 s: ' + JSON.stringify({
      ready: document.documentElement.dataset.ready, fonts: document.fonts.status,
      loaded: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family + ' ' + f.weight),
      options: document.getElementById('display')?.options.length })));
  }, 30000);
})`;

async function measure(name, display) {
  const port = await freePort();
  const home = mkdtempSync(join(tmpdir(), 'vantelo-bench-'));
  const env = webEngineEnv({ display, home, port });
  const isControl = name === 'vantelo' ? (p) => p.url.endsWith('/index.html') : (p) => /control/.test(p.url + p.title);
  const started = Date.now();
  const child = spawn(programs[name], [], { env, stdio: 'ignore' });
  const exited = new Promise((ok) => child.once('exit', ok));
  let session;
  try {
    // Attach to the control page as soon as it is listed, so that the probe
    // below is usually waiting before the page becomes usable.
    const control = await waitFor(
      async () => {
        if (child.exitCode !== null || child.signalCode !== null) throw new Error(`${name} exited early`);
        return (await listPages(port)).find(isControl);
      },
      { timeout: 60_000, interval: 20, what: `${name} control page` },
    );
    session = await PageSession.open(control);
    const usable =
      name === 'vantelo'
        ? waitFor(() => session.evaluate(usableProbe), { timeout: 60_000, interval: 20, what: 'usable control page' })
        : null;
    const loadEnd = await waitFor(() => session.evaluate('performance.timing.loadEventEnd || 0'), {
      timeout: 30_000,
      interval: 20,
      what: 'load event',
    });
    const sample = { startupMs: loadEnd - started };
    if (usable) {
      const u = await usable;
      Object.assign(sample, {
        usableMs: u.at - started,
        readyMs: u.first.ready - started,
        fontsMs: u.first.fonts - started,
        displayMs: u.first.display - started,
        by: u.by,
        // The page's clock against the wall clock at the same moment, to
        // show that the two can be subtracted.
        skewMs: u.at - u.wallNow,
      });
    }
    session.close();
    session = null;
    // vantelo loads its hidden pages after the control page.
    const allThere =
      name === 'vantelo'
        ? (list) => ['index.html', 'overlay.html', 'aim.html'].every((f) => list.some((p) => p.url.endsWith(`/${f}`)))
        : (list) => list.length >= 3;
    await waitFor(async () => allThere(await listPages(port)), { timeout: 30_000, interval: 50, what: 'three pages' });
    await sleep(3000); // let the hidden pages and the GPU thread settle
    sample.pssMiB = treePssKiB(child.pid) / 1024;
    return sample;
  } finally {
    session?.close();
    child.kill('SIGTERM');
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const x = await startXvfb();
const results = { vantelo: [], bare: [] };
try {
  // Alternate so that machine noise falls on both sides alike; one warm-up each.
  for (let i = 0; i <= runs; i++) {
    for (const name of i % 2 ? ['vantelo', 'bare'] : ['bare', 'vantelo']) {
      const sample = await measure(name, x.display);
      if (i > 0) results[name].push(sample);
      if (process.env.BENCH_VERBOSE) console.error(i, name, JSON.stringify(sample));
    }
  }
} finally {
  await x.stop();
}

const of = (name, key) => median(results[name].map((s) => s[key]));
const v = (key) => of('vantelo', key);
const bareLoad = of('bare', 'startupMs');
const ms = (n) => n.toFixed(0).padStart(8);
console.log(`runs: ${runs} each (after one warm-up), medians`);
console.log(`program   load ms   usable ms   PSS MiB`);
console.log(`vantelo  ${ms(v('startupMs'))}  ${ms(v('usableMs'))}    ${v('pssMiB').toFixed(1).padStart(6)}`);
console.log(`bare     ${ms(bareLoad)}  ${'-'.padStart(8)}    ${of('bare', 'pssMiB').toFixed(1).padStart(6)}`);
console.log(`ratio start-up vantelo load / bare load:   ${(v('startupMs') / bareLoad).toFixed(2)} (goal <= 1.3)`);
console.log(`ratio start-up vantelo usable / bare load: ${(v('usableMs') / bareLoad).toFixed(2)} (goal <= 1.15)`);
console.log(
  `ratio PSS      vantelo/bare:               ${(v('pssMiB') / of('bare', 'pssMiB')).toFixed(2)} (goal <= 1.2)`,
);
console.log(
  `vantelo, from spawn (ms): ready ${v('readyMs').toFixed(0)}, fonts ${v('fontsMs').toFixed(0)}, ` +
    `display list ${v('displayMs').toFixed(0)}; seen by ` +
    Object.entries(results.vantelo.reduce((n, s) => ({ ...n, [s.by]: (n[s.by] || 0) + 1 }), {}))
      .map(([by, count]) => `${by} ${count}`)
      .join(', ') +
    `; page clock - wall clock ${v('skewMs').toFixed(1)} ms`,
);
