// One app's session: its command lines in, its report lines out, and the
// overlay, pointer area and keys they drive.
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import { Keys } from './keys.js';
import { OverlayView } from './overlay-view.js';
import { readOutputs } from './outputs.js';
import { PointerArea } from './pointer-area.js';
import { encode, errorReport, parseCommand, pickMonitor, placePointerRect } from './protocol.js';

export class Session {
  // `send(line)` delivers one report line to the app; `quit()` ends the session.
  constructor(send, quit) {
    this.sendLine = send;
    this.quit = quit;
    this.outputs = [];
    this.shownOn = undefined; // the output asked for while the overlay is shown (null: the first)
    this.overlay = new OverlayView();
    this.pointer = new PointerArea((report) => this.report(report));
    this.keys = new Keys((report) => this.report(report));
    this.monitorsChanged = Main.layoutManager.connect('monitors-changed', () => this.refreshOutputs());
    this.refreshOutputs();
  }

  report(object) {
    this.sendLine(encode(object));
  }

  refreshOutputs() {
    readOutputs((list) => {
      if (!this.overlay) return; // closed meanwhile
      this.outputs = list;
      this.report({ ev: 'outputs', list });
      // The overlay follows its output when the monitors change, and finds
      // the output it was asked for once the names are known.
      if (this.shownOn !== undefined) {
        const monitor = pickMonitor(this.monitors(), this.shownOn);
        if (monitor) this.overlay.show(monitor);
      }
    });
  }

  // The shell's monitors, named where the last outputs report named them.
  monitors() {
    return Main.layoutManager.monitors.map((m, i) => {
      const named = this.outputs.find((o) => o.x === m.x && o.y === m.y);
      return { name: named?.name ?? `monitor-${i}`, x: m.x, y: m.y, w: m.width, h: m.height };
    });
  }

  handle(line) {
    const command = parseCommand(line);
    if (command.error) {
      this.report(errorReport(command.error));
      return;
    }
    switch (command.op) {
      case 'overlay':
        this.overlayCommand(command);
        break;
      case 'event':
        this.overlay.apply(command.name, command.payload);
        break;
      case 'pointer':
        this.pointer.set(command.rect && placePointerRect(command.rect, this.monitors()));
        break;
      case 'keys':
        this.keys.bind(command.bind);
        break;
      case 'where': {
        const [x, y] = global.get_pointer();
        this.report({ ev: 'where', x, y });
        break;
      }
      case 'quit':
        this.quit();
        break;
      default:
        break; // unknown ops are for newer extensions
    }
  }

  overlayCommand({ show, output }) {
    this.shownOn = show ? output : undefined;
    if (!show) {
      this.overlay.hide();
      this.report({ ev: 'overlay', shown: false });
      return;
    }
    const monitor = pickMonitor(this.monitors(), output);
    if (!monitor) {
      this.report(errorReport('overlay: no monitor to show it on'));
      return;
    }
    this.overlay.show(monitor);
    this.report({ ev: 'overlay', shown: true });
  }

  destroy() {
    Main.layoutManager.disconnect(this.monitorsChanged);
    this.pointer.set(null);
    this.keys.destroy();
    this.overlay.destroy();
    this.overlay = null;
  }
}
