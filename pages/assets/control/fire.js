// Commands whose outcome the page does not wait for: the echo and forwarding
// calls on the pointer path and the session flag. A failure changes nothing
// on the page, so it is dropped here rather than left unhandled.
import { invoke } from '../shared/bridge.js';

export function fire(name, args) {
  invoke(name, args).catch(() => {});
}
