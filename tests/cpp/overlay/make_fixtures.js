// Renders every scene of fixtures/scenes.json with the overlay page's own
// modules (model, frame, draw) in Debian's Chromium and writes
// fixtures/<name>.png, the pictures the native renderer is held to.
//
//   node tests/cpp/overlay/make_fixtures.js   (after npm ci; needs /usr/bin/chromium)
//
// Times are the scene's own: events and frames are replayed by number, not
// on the page's clock, so the pictures do not depend on the machine's speed.
import { readFile, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, servePages } from '../../browser/support/pages.js';

const here = dirname(fileURLToPath(import.meta.url));
const fixtures = join(here, 'fixtures');
const overlaySources = resolve(here, '../../../pages/assets');

// Frame times of a scene: from, from + every, ..., and `to` itself.
export function frameTimes({ from, to, every }) {
  const times = [];
  for (let T = from; T <= to; T += every) times.push(T);
  if (times[times.length - 1] !== to) times.push(to);
  return times;
}

// Runs in the page: replays one scene and returns the canvas as a PNG data URL.
async function renderInPage({ scene, width, height, frames }) {
  const model = await import('/overlay/model.js');
  const { advanceFrame } = await import('/overlay/frame.js');
  const { drawFrame } = await import('/overlay/draw.js');
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(width * scene.density);
  canvas.height = Math.round(height * scene.density);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(scene.density, 0, 0, scene.density, 0, 0);
  const state = model.createOverlayState(width, height);
  const apply = {
    wisp: (p) => model.applyWisp(state, p),
    pulse: (p, at) => model.applyPulse(state, p, at),
    text: (p, at) => model.applyText(state, p, at),
    'clear-marks': () => model.applyClearMarks(state),
  };
  // Events first at equal times, then the frame, as a frame callback follows
  // the events that arrived before it.
  const steps = [
    ...scene.events.map((e) => ({
      at: e.at,
      order: 0,
      run: () => apply[e.event](e.payload, e.at) && model.startLoop(state, e.at),
    })),
    ...frames.map((T) => ({
      at: T,
      order: 1,
      run: () => {
        if (!state.running) return;
        advanceFrame(state, T);
        drawFrame(ctx, state, T);
      },
    })),
  ].sort((a, b) => a.at - b.at || a.order - b.order);
  for (const step of steps) step.run();
  return canvas.toDataURL('image/png');
}

async function main() {
  const table = JSON.parse(await readFile(join(fixtures, 'scenes.json'), 'utf8'));
  const server = await servePages(overlaySources);
  const browser = await launchBrowser();
  try {
    const tab = await (await browser.newContext()).newPage();
    // Any page of the server's origin, so that the modules import as same-origin.
    await tab.goto(`${server.url}/overlay/constants.js`);
    for (const scene of table.scenes) {
      const url = await tab.evaluate(renderInPage, {
        scene,
        width: table.width,
        height: table.height,
        frames: frameTimes(scene.frames),
      });
      await writeFile(join(fixtures, `${scene.name}.png`), Buffer.from(url.split(',')[1], 'base64'));
      console.log(`${scene.name}.png`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

await main();
