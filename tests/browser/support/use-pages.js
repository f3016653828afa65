// The one piece of the page set-up that needs the test runner, kept apart so
// that benchmarks can use the rest of pages.js without it.
import { afterAll, beforeAll } from 'vitest';
import { launchBrowser, servePages } from './pages.js';

// Serves the bundle and starts Chromium for the test file, closing both after
// it. The returned object is filled in before the first test runs.
// `beforeLaunch` may start what the browser needs and return extra switches.
export function usePagesInBrowser({ beforeLaunch } = {}) {
  const env = { server: null, browser: null };
  beforeAll(async () => {
    env.server = await servePages();
    env.browser = await launchBrowser((await beforeLaunch?.(env)) ?? []);
  });
  afterAll(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}
