// Start-up, the command contract and the close rule, on the real program.
import { describe, expect, test } from 'vitest';
import { readFileSync } from 'node:fs';
import { waitFor } from './support/app.js';
import { useApp } from './support/use-app.js';
import { listPages } from './support/devtools.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';
import { buildVersion } from '../support/build.js';

const VERSION = buildVersion();

const env = useApp();

describe('start-up', () => {
  test('the control window shows its page at 480x800 while overlay and aim exist hidden', async () => {
    const main = await env.app.windowGeometry('Vantelo');
    expect([main.w, main.h]).toEqual([480, 800]);
    const visible = await env.app
      .xdotool('search', '--onlyvisible', '--name', 'Vantelo|Set the aim area')
      .catch(() => '');
    expect(visible.trim().split('\n')).toHaveLength(1);
    for (const title of ['Vantelo overlay', 'Set the aim area']) {
      const ids = (await env.app.xdotool('search', '--all', '--name', `^${title}$`)).trim();
      expect(ids, title).not.toBe('');
    }
    expect(await env.app.pages.aim.evaluate('document.title')).toBe('Set the aim area');
  });

  test('the control window asks the window system for its minimum size and keeps text editing keys', async () => {
    const main = await env.app.windowGeometry('Vantelo');
    const stdout = await env.app.x11('xprop', '-id', main.id, 'WM_NORMAL_HINTS');
    expect(stdout).toMatch(/minimum size: 420 by 620/);

    await env.app.pages.main.evaluate(`
      for (const id of ['copy-from', 'paste-to']) {
        const input = document.createElement('input');
        input.id = id;
        document.body.prepend(input);
      }
      document.getElementById('copy-from').focus();
      true`);
    await env.app.xdotool('mousemove', String(main.x + 240), String(main.y + 400));
    await env.app.xdotool('windowfocus', '--sync', main.id);
    await env.app.xdotool('type', '--delay', '20', 'pointing');
    await env.app.xdotool('key', 'ctrl+a', 'ctrl+c');
    await env.app.pages.main.evaluate('document.getElementById("paste-to").focus(); true');
    await env.app.xdotool('key', 'ctrl+v');
    await waitFor(() => env.app.pages.main.evaluate('document.getElementById("paste-to").value === "pointing"'), {
      what: 'pasted text',
    });
    await env.app.pages.main.evaluate(
      'document.getElementById("copy-from").remove(); document.getElementById("paste-to").remove(); true',
    );
  });

  test('the bundle serves its own files only', async () => {
    const image = (path) =>
      env.app.pages.main.evaluate(`new Promise((done) => {
        const img = new Image();
        img.onload = () => done('loaded');
        img.onerror = () => done('refused');
        img.src = ${JSON.stringify(path)};
      })`);
    const script = (path) =>
      env.app.pages.main.evaluate(`import(${JSON.stringify(path)}).then(() => 'loaded', () => 'refused')`);
    expect(await image('/brand/qbl-mark.svg')).toBe('loaded');
    expect(await image('/brand/missing.svg')).toBe('refused');
    expect(await image('/../../etc/passwd')).toBe('refused');
    expect(await script('/nothing-here.js')).toBe('refused');
    const assets = await env.app.pages.main.evaluate(
      '[...document.querySelectorAll("script[src], link[rel=stylesheet]")].map((e) => e.src || e.href)',
    );
    expect(assets.length).toBeGreaterThanOrEqual(2);
    for (const url of assets) expect(url).toMatch(/^vantelo:\/\/app\/assets\/.+-[\w-]{8}\.(js|css)$/);
  });

  test('navigation away from the bundle is refused', async () => {
    const main = env.app.pages.main;
    // A navigation ends with the frame's loading stopping, refused or not:
    // once it has, the page is either still ours or already elsewhere.
    await main.send('Page.enable');
    const frameId = (await main.send('Page.getFrameTree')).frameTree.frame.id;
    const stopped = main.nextEvent('Page.frameStoppedLoading', (p) => p.frameId === frameId);
    await main.evaluate('window.location.href = "https://example.invalid/"; true');
    await stopped;
    expect(await main.evaluate('location.href')).toBe('vantelo://app/index.html');
    // A refused window is closed at once; an accepted one would be a third page.
    await main.evaluate('window.__opened = window.open("vantelo://app/aim.html"); true');
    await waitFor(
      async () => (await main.evaluate('window.__opened.closed')) || (await listPages(env.app.port)).length > 2,
      { what: 'the new window to be closed or shown' },
    );
    expect((await listPages(env.app.port)).length).toBe(2);
    await main.send('Page.disable');
  });
});

describe('commands', () => {
  test('build_info and diagnostics describe this build', async () => {
    const info = await env.app.pages.main.invoke(COMMANDS.buildInfo);
    expect(info.ok).toMatchObject({ version: VERSION, os: 'linux' });
    expect(info.ok.commit).toMatch(/^[0-9a-f]{7}\+$/);
    expect(info.ok.built).toMatch(/^\d{10}$/);
    const report = await env.app.pages.main.invoke(COMMANDS.diagnostics);
    expect(
      report.ok.startsWith(
        `Vantelo v${VERSION} · ${info.ok.commit} · built ${info.ok.built} · linux\n\n--- log tail ---\n`,
      ),
    ).toBe(true);
  });

  test('settings round-trip through the file in the config folder', async () => {
    const path = (await env.app.pages.main.invoke(COMMANDS.settingsFile)).ok;
    expect(path).toBe(`${env.app.home}/.config/com.quorbel.vantelo/settings.json`);
    expect(await env.app.pages.main.invoke(COMMANDS.loadSettings)).toEqual({ ok: null });
    expect(
      await env.app.pages.main.invoke(COMMANDS.saveSettings, { values: { role: 'view', code: 'ABC234' } }),
    ).toEqual({
      ok: path,
    });
    expect(readFileSync(path, 'utf8')).toBe('{\n  "code": "ABC234",\n  "role": "view"\n}');
    expect(await env.app.pages.main.invoke(COMMANDS.loadSettings)).toEqual({ ok: { code: 'ABC234', role: 'view' } });
  });

  test('log_line writes a ui record to the log file', async () => {
    await env.app.pages.main.invoke(COMMANDS.logLine, { level: 'warn', msg: 'hello from the page' });
    await waitFor(() => /\[vantelo_lib\]\[WARN\] ui: hello from the page\n/.test(env.app.log()), { what: 'log line' });
    expect(env.app.log()).toMatch(/^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[/m);
  });

  test('unknown names and bad arguments are refused without harm', async () => {
    expect((await env.app.pages.main.invoke('Build_Info')).error).toMatch(/not found/);
    expect((await env.app.pages.main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: '9', h: 1 })).error).toMatch(
      /`w`.*`open_overlay`/,
    );
    expect((await env.app.pages.main.invoke(COMMANDS.draw, {})).error).toMatch(/`payload`/);
    expect((await env.app.pages.main.invoke(COMMANDS.buildInfo)).ok.version).toBe(VERSION);
  });
});

describe('exit', () => {
  test('closing the control window ends the process with status 0, also with the overlay shown', async () => {
    expect(await env.app.pages.main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: 1440, h: 900 })).toEqual({
      ok: null,
    });
    const main = await env.app.windowGeometry('Vantelo');
    await env.app.x11(process.env.X11_CLOSE_REQUEST, main.id);
    const { code, signal } = await Promise.race([
      env.app.exited,
      new Promise((ok) => setTimeout(() => ok({ code: 'still running' }), 15_000)),
    ]);
    expect({ code, signal }).toEqual({ code: 0, signal: null });
  });
});
