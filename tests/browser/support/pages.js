// Serves the built page bundle on loopback and opens pages in Debian's
// Chromium with a fake native host, so page code runs exactly as shipped.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
};

export function pagesDir() {
  const build = process.env.VANTELO_BUILD_DIR || resolve('build');
  return process.env.VANTELO_PAGES_DIR || join(build, 'pages-dist');
}

export async function servePages(dir = pagesDir()) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (path.includes('..')) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(join(dir, path === '/' ? 'index.html' : path));
      res.writeHead(200, { 'content-type': MIME[extname(path)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(ok)) };
}

// `extraArgs` add Chromium switches, such as a host rule that sends the pages'
// built-in relay address to a test relay on another port.
export async function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-quic',
      ...extraArgs,
    ],
  });
}

// Installed before any page script runs. The fake answers every command with
// null unless told otherwise (`answers`, also changeable later through
// host.answers), records every call, and lets the test emit events.
function fakeHost(answers = {}) {
  const listeners = [];
  const host = {
    calls: [],
    answers: { ...answers },
    invoke(name, argsJson, callback) {
      host.calls.push({ name, args: JSON.parse(argsJson) });
      const answer = host.answers[name] ?? { ok: null };
      // A microtask, not a timer, so that a page whose clock a test holds still gets answers.
      queueMicrotask(() => callback(JSON.stringify(answer)));
    },
    // A posted call is recorded as a call; it gets no answer.
    set post(call) {
      const cut = call.indexOf('\n');
      host.calls.push({ name: call.slice(0, cut), args: JSON.parse(call.slice(cut + 1)) });
    },
    emitted: { connect: (fn) => listeners.push(fn) },
    heard: [],
    hear(name) {
      host.heard.push(name);
    },
    emit(name, payload) {
      const text = JSON.stringify(payload === undefined ? null : payload);
      for (const fn of listeners) fn(name, text);
    },
  };
  window.__vanteloTestHost = host;
}

// Opens `page` (e.g. "aim.html") at the given viewport with the fake host,
// whose first answers are `answers` ({ name: { ok } | { error } }).
export async function openPage(
  browser,
  baseUrl,
  page,
  {
    width = 800,
    height = 600,
    deviceScaleFactor = 1,
    answers = {},
    storage = null, // entries put into the page's web storage before it loads
    colorScheme = 'light',
    permissions = [],
    clock = false, // the page's timers run only when the test advances its clock
    initScripts = [], // [fn, arg] pairs run before the page's own scripts
  } = {},
) {
  const context = await browser.newContext({
    viewport: { width, height },
    deviceScaleFactor,
    colorScheme,
    permissions,
  });
  const tab = await context.newPage();
  const errors = [];
  tab.on('pageerror', (err) => errors.push(err));
  await tab.addInitScript(fakeHost, answers);
  if (storage) {
    await tab.addInitScript((entries) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
  }
  for (const [script, arg] of initScripts) await tab.addInitScript(script, arg);
  if (clock) await context.clock.install();
  await tab.goto(`${baseUrl}/${page}`);
  return { tab, context, errors };
}
