// What the shell enables and disables: the bus service and, through it,
// everything the app's session puts on screen.
import { ShellService } from './service.js';

export class VanteloExtension {
  enable() {
    this.service = new ShellService();
  }

  disable() {
    this.service?.destroy();
    this.service = null;
  }
}
