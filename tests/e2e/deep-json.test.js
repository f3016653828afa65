// JSON nested far deeper than anything real, from the settings file and from a
// page's arguments, and one-way calls that cannot run, on the real program:
// turned away, and the process lives on.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, startXvfb } from './support/app.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

let x;
let app;

beforeAll(async () => {
  const home = mkdtempSync(join(tmpdir(), 'vantelo-home-'));
  const folder = join(home, '.config', 'com.quorbel.vantelo');
  mkdirSync(folder, { recursive: true });
  // Valid JSON, just deep: the parser alone would take it.
  writeFileSync(join(folder, 'settings.json'), '['.repeat(150_000) + ']'.repeat(150_000));
  x = await startXvfb();
  app = await App.launch({ display: x.display, home });
});

afterAll(async () => {
  await app?.stop();
  app?.cleanup();
  await x?.stop();
});

// A call's answer, or a clear failure if the process ends before answering.
const answered = (call) =>
  Promise.race([
    call,
    app.exited.then((end) => {
      throw new Error(`vantelo ended before answering: ${JSON.stringify(end)}`);
    }),
  ]);
const invoke = (name, args) => answered(app.pages.main.invoke(name, args));

// Builds the nested value inside the page, so that only the bridge carries it.
const saveNested = (depth) =>
  answered(
    app.pages.main.evaluate(`(() => {
    let values = 0;
    for (let i = 0; i < ${depth}; i++) values = [values];
    return window.__VANTELO__.invoke('${COMMANDS.saveSettings}', { values }).then((ok) => ({ ok }), (error) => ({ error: String(error) }));
  })()`),
  );

describe('deeply nested JSON', () => {
  test('a settings file nested 150,000 deep loads as no settings, with one warning', async () => {
    expect(await invoke(COMMANDS.loadSettings)).toEqual({ ok: null });
    expect(app.log()).toMatch(
      /\[WARN\] settings at \S+settings\.json are not valid JSON, ignoring: arrays and objects nested deeper than 512 levels/,
    );
    expect(app.child.exitCode).toBeNull();
  });

  test('arguments nested too deep are refused before the command runs; the limit itself is fine', async () => {
    expect(await saveNested(600)).toEqual({
      error: 'invalid args for command `save_settings`: arguments nested deeper than 512 levels',
    });
    expect(await invoke(COMMANDS.loadSettings)).toEqual({ ok: null });
    // The arguments object is the first level, so values may nest 511 deep.
    expect((await saveNested(511)).ok).toMatch(/settings\.json$/);
    const loaded = await answered(
      app.pages.main.evaluate(`window.__VANTELO__.invoke('${COMMANDS.loadSettings}').then((v) => {
      let depth = 0;
      while (Array.isArray(v)) { v = v[0]; depth++; }
      return [depth, v];
    })`),
    );
    expect(loaded).toEqual([511, 0]);
    expect(await saveNested(512)).toEqual({
      error: 'invalid args for command `save_settings`: arguments nested deeper than 512 levels',
    });
    expect(app.child.exitCode).toBeNull();
    expect(await invoke(COMMANDS.settingsFile)).toHaveProperty('ok');
  });
});

describe('one-way calls', () => {
  // Through the page's own host object, as its bridge module posts.
  const post = (text) =>
    answered(
      app.pages.main.evaluate(
        `window.__vanteloHostReady.then((host) => { host.post = ${JSON.stringify(text)}; return true; })`,
      ),
    );

  test('a posted call runs as an invoked one, in order; one that cannot run is logged and changes nothing else', async () => {
    await post(`${COMMANDS.logLine}\n${JSON.stringify({ level: 'info', msg: 'posted line' })}`);
    await post('no line break');
    await post(`${COMMANDS.logLine}\n${JSON.stringify({ level: 'info' })}`);
    await post(`${COMMANDS.logLine}\n[`);
    await post(`no_such_command\n{}`);
    // Invoked after the posts, answered after they ran.
    expect(await invoke(COMMANDS.logLine, { level: 'info', msg: 'invoked line' })).toEqual({ ok: null });
    const log = app.log();
    expect(log.indexOf('ui: posted line')).toBeGreaterThan(-1);
    expect(log.indexOf('ui: posted line')).toBeLessThan(log.indexOf('ui: invoked line'));
    const failures = [...log.matchAll(/\[WARN\] posted call failed: (.*)/g)].map((m) => m[1]);
    const missingMsg = await invoke(COMMANDS.logLine, { level: 'info' });
    expect(failures).toEqual([
      "posted call: no line break after the command's name",
      missingMsg.error,
      expect.stringContaining(`invalid args for command \`${COMMANDS.logLine}\``),
      (await invoke('no_such_command')).error,
    ]);
    expect(app.child.exitCode).toBeNull();
  });
});
