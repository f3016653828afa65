// Renders the overlay fixture scenes with the extension's own Cairo drawing
// (the trail pixel by pixel as its shader covers them) and the shared
// overlay model, off screen, one PNG per scene.
//
//   gjs -m render_scenes.js EXTENSION_FOLDER SCENES_JSON OUT_FOLDER
import Cairo from 'cairo';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import system from 'system';

const [extension, scenesFile, outFolder] = system.programArgs;
const model = await import(`file://${extension}/overlay/model.js`);
const { advanceFrame } = await import(`file://${extension}/overlay/frame.js`);
const { drawScene, notePlan } = await import(`file://${extension}/src/draw.js`);
const { noteLineOrigin } = await import(`file://${extension}/overlay/geometry.js`);
const { NOTE_LINE_HEIGHT } = await import(`file://${extension}/overlay/constants.js`);
const print = (line) =>
  new Gio.DataOutputStream({ base_stream: new Gio.UnixOutputStream({ fd: 1 }) }).put_string(`${line}\n`, null);

// Frames at from, from + every, ... and always at `to`.
function frameTimes({ from, to, every }) {
  const times = [];
  for (let T = from; T <= to; T += every) times.push(T);
  if (times[times.length - 1] !== to) times.push(to);
  return times;
}

const table = JSON.parse(new TextDecoder().decode(GLib.file_get_contents(scenesFile)[1]));
for (const scene of table.scenes) {
  const surface = new Cairo.ImageSurface(
    Cairo.Format.ARGB32,
    Math.round(table.width * scene.density),
    Math.round(table.height * scene.density),
  );
  const cr = new Cairo.Context(surface);
  cr.scale(scene.density, scene.density);
  const state = model.createOverlayState(table.width, table.height);
  const apply = {
    wisp: (p) => model.applyWisp(state, p),
    pulse: (p, at) => model.applyPulse(state, p, at),
    text: (p, at) => model.applyText(state, p, at),
    'clear-marks': () => model.applyClearMarks(state),
  };
  // Events apply at their time and start the loop; at the same time, events come before frames.
  const steps = [
    ...scene.events.map((e) => ({
      at: e.at,
      order: 0,
      run: () => apply[e.event](e.payload, e.at) && model.startLoop(state, e.at),
    })),
    ...frameTimes(scene.frames).map((T) => ({
      at: T,
      order: 1,
      run: () => {
        if (!state.running) return;
        advanceFrame(state, T);
        drawScene(cr, state, T, scene.density);
        text = textAreas(T);
      },
    })),
  ].sort((a, b) => a.at - b.at || a.order - b.order);
  // Where the last picture has text: engines place glyphs differently, so the
  // comparison looks at text by its ink's bounds alone.
  let text = [];
  const textAreas = (T) =>
    [...state.notes.values()].flatMap((note) => {
      const plan = notePlan(note, T, state.width, state.height);
      if (!plan) return [];
      return note.lines.map((_line, k) => {
        const origin = noteLineOrigin(plan.box, k);
        return { x: origin.x, y: origin.y, w: Math.min(plan.widths[k], origin.maxWidth), h: NOTE_LINE_HEIGHT };
      });
    });
  for (const step of steps) step.run();
  surface.writeToPNG(`${outFolder}/${scene.name}.png`);
  cr.$dispose();
  print(JSON.stringify({ scene: scene.name, density: scene.density, text }));
}
