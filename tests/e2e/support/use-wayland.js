// The test-file set-up for the app on a Wayland desktop: a headless
// compositor, the virtual pointer and keyboard, and the real app on it,
// started before the tests of the describe block it is called in and stopped
// after them.
import { afterAll, beforeAll } from 'vitest';
import { App } from './app.js';
import { compositorMissing, sessionEnv, startCompositors } from './wayland.js';
import { startInput } from './wayland-clients.js';

// `name`: sway, kwin or mutter. `screen` goes to the compositor's starter
// (width, height, scale), `launch` (env, args) to App.launch; `app: false`
// leaves the app out. The returned object holds `session`, `input` (null on
// mutter, which offers clients no virtual input) and `app` once the first
// test runs.
export function useWaylandDesktop(name, { screen = {}, launch = {}, app = true } = {}) {
  const env = { session: null, input: null, app: null };
  beforeAll(async () => {
    env.session = await startCompositors[name](screen);
    if (name !== 'mutter') env.input = await startInput(env.session);
    if (app) {
      env.app = await App.launch({
        ...launch,
        display: env.session.display,
        env: { ...sessionEnv(env.session), ...launch.env },
      });
    }
  }, 120_000);
  afterAll(async () => {
    await env.app?.stop();
    env.app?.cleanup();
    await env.input?.stop();
    await env.session?.stop();
  });
  return env;
}

export { compositorMissing };
