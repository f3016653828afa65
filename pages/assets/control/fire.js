// Commands whose outcome the page does not wait for: the echo and forwarding
// calls on the pointer path and the session flag. A failure changes nothing
// on the page, so they go one way and their answer never comes back.
import { post } from '../shared/bridge.js';

export function fire(name, args) {
  post(name, args);
}
