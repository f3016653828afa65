// The app's three keys, grabbed from the shell so that they fire whatever
// window holds the keyboard. The shell's own grab tells a key that is free
// from one that the shell or another program already holds.
import Clutter from 'gi://Clutter';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import { planKeys } from './protocol.js';

const isKeyName = (name) => typeof Clutter[`KEY_${name}`] === 'number';

export class Keys {
  // `report(object)` gets the `keys` and `key` reports.
  constructor(report) {
    this.report = report;
    this.grabbed = new Map(); // shell action id -> our action name
    this.activated = global.display.connect('accelerator-activated', (_display, id) => {
      const action = this.grabbed.get(id);
      if (action) this.report({ ev: 'key', action });
    });
  }

  // Replaces every earlier binding with `bind`.
  bind(bind) {
    this.release();
    const { grab, invalid } = planKeys(bind, isKeyName);
    const bound = [];
    const taken = [];
    for (const { action, accelerator } of grab) {
      const id = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
      if (id === Meta.KeyBindingAction.NONE) {
        taken.push(action);
        continue;
      }
      // The shell filters grabbed keys by mode; these fire in every one.
      Main.wm.allowKeybinding(Meta.external_binding_name_for_action(id), Shell.ActionMode.ALL);
      this.grabbed.set(id, action);
      bound.push(action);
    }
    this.report({ ev: 'keys', bound, taken, invalid });
  }

  release() {
    for (const id of this.grabbed.keys()) {
      Main.wm.allowKeybinding(Meta.external_binding_name_for_action(id), Shell.ActionMode.NONE);
      global.display.ungrab_accelerator(id);
    }
    this.grabbed.clear();
  }

  destroy() {
    this.release();
    global.display.disconnect(this.activated);
  }
}
