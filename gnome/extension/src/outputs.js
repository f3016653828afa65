// The monitors as the app names them: connector names and the real scale
// come from mutter's display configuration, the logical places from the
// shell's layout.
import Gio from 'gi://Gio';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import { realScale } from './protocol.js';

const ODD_TRANSFORMS = new Set([1, 3, 5, 7]); // a quarter turn: width and height swap

// Calls `done(list)` with [{name, x, y, w, h, scale}], the primary first
// where the shell says so; on failure with the shell's monitors, unnamed.
export function readOutputs(done) {
  const monitors = Main.layoutManager.monitors.map((m) => ({ x: m.x, y: m.y, w: m.width, h: m.height }));
  Gio.DBus.session.call(
    'org.gnome.Mutter.DisplayConfig',
    '/org/gnome/Mutter/DisplayConfig',
    'org.gnome.Mutter.DisplayConfig',
    'GetCurrentState',
    null,
    null,
    Gio.DBusCallFlags.NONE,
    -1,
    null,
    (connection, result) => {
      try {
        const [, physical, logical] = connection.call_finish(result).deepUnpack();
        done(describe(monitors, physical, logical));
      } catch (err) {
        log(`vantelo: outputs: ${err.message}`);
        done(monitors.map((m, i) => ({ name: `monitor-${i}`, ...m, scale: 1 })));
      }
    },
  );
}

function describe(monitors, physical, logical) {
  const modeWidth = new Map();
  for (const [ids, modes] of physical) {
    const connector = ids.deepUnpack ? ids.deepUnpack()[0] : ids[0];
    for (const mode of modes) {
      const [, width, height, , , , props] = mode;
      const current = props['is-current']?.deepUnpack?.() ?? props['is-current'];
      if (current) modeWidth.set(connector, { width, height });
    }
  }
  const list = [];
  for (const [x, y, , transform, , owned] of logical) {
    const connector = owned[0][0];
    const place = monitors.find((m) => m.x === x && m.y === y);
    if (!place) continue;
    const mode = modeWidth.get(connector);
    const across = mode ? (ODD_TRANSFORMS.has(transform) ? mode.height : mode.width) : place.w;
    list.push({ name: connector, ...place, scale: realScale(across, place.w) });
  }
  return list;
}
