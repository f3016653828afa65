// The test-file set-up shared by the end-to-end tests. Kept apart from app.js
// so that benchmarks can use the launcher without a test runner.
import { afterAll, beforeAll } from 'vitest';
import { App, startXvfb } from './app.js';

// Starts a private X server and the app for the test file and stops both after
// it. The returned object holds `x` and `app` once the first test runs.
export function useApp(screen = {}) {
  const env = { x: null, app: null };
  beforeAll(async () => {
    env.x = await startXvfb(screen);
    env.app = await App.launch({ display: env.x.display });
  });
  afterAll(async () => {
    await env.app?.stop();
    env.app?.cleanup();
    await env.x?.stop();
  });
  return env;
}
