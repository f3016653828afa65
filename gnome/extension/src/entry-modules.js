// GNOME Shell 45 and later load an extension as a module with a default class.
import { Extension } from 'resource:///org/gnome/shell/extensions/extension.js';
import { VanteloExtension } from './src/main.js';

export default class Vantelo extends Extension {
  enable() {
    this.vantelo = new VanteloExtension();
    this.vantelo.enable();
  }

  disable() {
    this.vantelo?.disable();
    this.vantelo = null;
  }
}
