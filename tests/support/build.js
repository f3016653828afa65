// The build a test runs against, and what that build says of itself. ctest
// names the build folder in VANTELO_BUILD_DIR; a test run by hand from a
// checkout falls back to its ./build.
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

export function buildDir() {
  return process.env.VANTELO_BUILD_DIR || resolve(import.meta.dirname, '../../build');
}

// The version the program should report: the one project() declares, as CMake
// recorded it in the cache when it configured this build. Read from there
// rather than from the header the build writes, so that a test compares the
// program's answer with its source, not with the program's own input.
export function buildVersion(dir = buildDir()) {
  const cache = readFileSync(join(dir, 'CMakeCache.txt'), 'utf8');
  const match = /^CMAKE_PROJECT_VERSION:STATIC=(\S+)$/m.exec(cache);
  if (!match) throw new Error(`no CMAKE_PROJECT_VERSION in ${join(dir, 'CMakeCache.txt')}`);
  return match[1];
}
