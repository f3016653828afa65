// Every script a new user may run first sets up what it needs before its
// first step: run from a copy of the scripts with no node_modules, each calls
// npm ci (through scripts/setup) before anything builds, checks or runs, and
// a second run installs nothing. The tools are stand-ins that write down how
// they were called, so nothing is installed or built.
import { execFile } from 'node:child_process';
import { chmodSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';

const source = resolve(import.meta.dirname, '../..');
const tools = [
  'apt-get',
  'clang-format',
  'cmake',
  'cpack',
  'ctest',
  'dpkg-deb',
  'dpkg-query',
  'git',
  'node',
  'npm',
  'npx',
  'sudo',
];

// A stand-in for every tool above: it logs its name and arguments; dpkg-query
// says every package asked for is installed, npm ci makes node_modules.
const standIn = `#!/usr/bin/env bash
name=$(basename "$0")
echo "$name $*" >>"$STAND_IN_LOG"
case "$name" in
  dpkg-query) for arg in "$@"; do case "$arg" in -*) ;; *) echo "$arg install ok installed" ;; esac; done ;;
  npm) [ "$1" = ci ] && mkdir -p node_modules ;;
esac
exit 0
`;

const folders = [];
afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

// A checkout as `git clone` leaves it: the scripts and the lock file, no
// node_modules; the stand-in tools first on the PATH.
function freshCopy() {
  const root = mkdtempSync(join(tmpdir(), 'vantelo-scripts-'));
  folders.push(root);
  const copy = join(root, 'checkout');
  cpSync(join(source, 'scripts'), join(copy, 'scripts'), { recursive: true });
  for (const file of ['package.json', 'package-lock.json']) cpSync(join(source, file), join(copy, file));
  const bin = join(root, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'stand-in'), standIn, { mode: 0o755 });
  for (const tool of tools) symlinkSync(join(bin, 'stand-in'), join(bin, tool));
  // What scripts/run starts once it has built: the relay runs until the
  // script stops it, the app ends at once.
  for (const [program, then] of [
    ['relay/vantelo-relay', 'exec sleep 60'],
    ['src/vantelo', 'exit 0'],
  ]) {
    const path = join(copy, 'build', program);
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, `#!/usr/bin/env bash\necho "${program}" >>"$STAND_IN_LOG"\n${then}\n`);
    chmodSync(path, 0o755);
  }
  return { copy, bin, log: join(root, 'calls.log') };
}

// Runs `script` in the copy; resolves with its status and the calls it made.
function runScript({ copy, bin, log }, script, args) {
  writeFileSync(log, '');
  const env = { ...process.env, PATH: `${bin}:${process.env.PATH}`, STAND_IN_LOG: log };
  return new Promise((done) => {
    execFile(join(copy, 'scripts', script), args, { cwd: copy, env, timeout: 60_000 }, (err, stdout, stderr) =>
      done({
        code: err ? (err.code ?? err.signal) : 0,
        output: stdout + stderr,
        calls: readFileSync(log, 'utf8').split('\n').filter(Boolean),
      }),
    );
  });
}

const NPM_CI = 'npm ci --no-audit --no-fund';

// The calls after setup's look at the Debian packages, which are all there:
// nothing is installed with apt-get.
function steps(run) {
  expect(run.calls.filter((call) => /^(apt-get|sudo) /.test(call))).toEqual([]);
  return run.calls.filter((call) => !call.startsWith('dpkg-query '));
}

describe('the scripts a new user runs first', () => {
  test.each([
    ['build', [], 'cmake --preset dev'],
    ['package', [], 'cmake --preset dev'],
    ['lint', [], 'git ls-files *.cpp *.h *.hpp'],
    ['run', [], 'cmake --preset dev'],
    ['test', ['--stage', 'dev'], 'cmake --preset dev'],
  ])('scripts/%s installs the npm packages before its first step', async (script, args, firstStep) => {
    const checkout = freshCopy();
    const first = await runScript(checkout, script, args);
    expect(first.code, first.output).toBe(0);
    expect(steps(first).slice(0, 2)).toEqual([NPM_CI, firstStep]);

    // Set up once, the next run goes straight to work.
    const again = await runScript(checkout, script, args);
    expect(again.code, again.output).toBe(0);
    expect(steps(again)[0]).toBe(firstStep);
    expect(again.calls).not.toContain(NPM_CI);
  });
});
