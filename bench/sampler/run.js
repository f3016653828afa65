// Runs the sampler benchmark under a private Xvfb.
//   node bench/sampler/run.js [rounds=5] [window-ms=3000]
import { spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { startXvfb } from '../../tests/e2e/support/app.js';

const build = process.env.VANTELO_BUILD_DIR || resolve('build');
const binary = join(build, 'bench', 'sampler', 'sampler-bench');
const x = await startXvfb();
try {
  const result = spawnSync(binary, process.argv.slice(2), {
    env: { ...process.env, DISPLAY: x.display },
    stdio: 'inherit',
  });
  process.exitCode = result.status ?? 1;
} finally {
  await x.stop();
}
