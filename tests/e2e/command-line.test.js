// The program's own command line: what it answers without a display, and
// that Qt's and Chromium's switches are refused before anything starts.
import { describe, expect, test } from 'vitest';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { vanteloBinary } from './support/app.js';
import { buildDir, buildVersion } from '../support/build.js';

// The relay this build was configured with (VANTELO_RELAY_URL).
const relayUrl = () =>
  /^VANTELO_RELAY_URL:STRING=(.*)$/m.exec(readFileSync(join(buildDir(), 'CMakeCache.txt'), 'utf8'))[1];

// Runs vantelo with `args` and no display, in a home of its own; resolves
// with its status, output and whether it got as far as opening its log.
function vantelo(args) {
  const home = mkdtempSync(join(tmpdir(), 'vantelo-cli-'));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'c'), XDG_STATE_HOME: join(home, 's') };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return new Promise((done) => {
    execFile(vanteloBinary(), args, { env, timeout: 20_000 }, (err, stdout, stderr) => {
      const started = existsSync(join(home, 's')) || existsSync(join(home, 'c'));
      rmSync(home, { recursive: true, force: true });
      done({ code: err ? (err.code ?? err.signal) : 0, stdout, stderr, started });
    });
  });
}

describe('answered without a display', () => {
  test('--version prints the version and the commit', async () => {
    const run = await vantelo(['--version']);
    expect(run).toMatchObject({ code: 0, stderr: '', started: false });
    expect(run.stdout).toMatch(
      new RegExp(`^Vantelo ${buildVersion().replaceAll('.', '\\.')} \\([0-9a-f]{7}\\+?\\)\\n$`),
    );
  });

  test.each([['--help'], ['-h']])('%s prints the usage with the relay it talks to', async (flag) => {
    const run = await vantelo([flag]);
    expect(run).toMatchObject({ code: 0, stderr: '', started: false });
    expect(run.stdout).toMatch(/^Usage: vantelo \[OPTIONS\]\n/);
    expect(run.stdout).toContain(`\nRelay: ${relayUrl()}\n`);
  });
});

describe('refused with status 2 before anything starts', () => {
  test.each([
    [['--remote-debugging-port=9222'], '--remote-debugging-port=9222'],
    [['--remote-debugging-port', '9222'], '--remote-debugging-port'],
    [['-platform', 'xcb'], '-platform'],
    [['--foo'], '--foo'],
    [['--version', '--single-process'], '--single-process'],
    [['somefile'], 'somefile'],
  ])('%j', async (args, named) => {
    const run = await vantelo(args);
    expect(run).toMatchObject({ code: 2, stdout: '', started: false });
    expect(run.stderr).toMatch(
      new RegExp(`^vantelo: (unknown option|unexpected argument) "${named}"\\n\\nUsage: vantelo`),
    );
  });
});

describe('actions for the running instance, with none running', () => {
  test.each([['--arm'], ['--pulse'], ['--escape']])('%s says so and ends with 3, starting nothing', async (flag) => {
    const run = await vantelo([flag]);
    expect(run).toEqual({
      code: 3,
      stdout: '',
      stderr: `vantelo ${flag}: Vantelo is not running for this settings folder; start it first\n`,
      started: false,
    });
  });

  test('two actions at once are refused with status 2', async () => {
    const run = await vantelo(['--arm', '--pulse']);
    expect(run).toMatchObject({ code: 2, stdout: '', started: false });
    expect(run.stderr).toMatch(/^vantelo: --arm and --pulse cannot be combined\n\nUsage: vantelo/);
  });
});
