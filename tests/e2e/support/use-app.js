// The test-file set-up shared by the end-to-end tests. Kept apart from app.js
// so that benchmarks can use the launcher without a test runner.
import { afterAll, beforeAll } from 'vitest';
import { App, startXvfb } from './app.js';

// Starts a private X server and the app for the test file (or the describe
// block it is called in) and stops both after it. `screen` goes to startXvfb
// and `launch` (env, args) to App.launch. The returned object holds `x` and
// `app` once the first test runs.
export function useApp(screen = {}, launch = {}) {
  const env = { x: null, app: null };
  beforeAll(async () => {
    env.x = await startXvfb(screen);
    env.app = await App.launch({ ...launch, display: env.x.display });
  });
  afterAll(async () => {
    await env.app?.stop();
    env.app?.cleanup();
    await env.x?.stop();
  });
  return env;
}
