// The host's pointer surface: a reactive actor over the aim area, above
// every window, that reports where the pointer is over it and which buttons
// are held, in global logical points. While it is up the windows under it
// get no pointer; once it is gone they get clicks again.
import Clutter from 'gi://Clutter';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import { pointerGone } from './protocol.js';

// Clutter's numbers for the buttons the app reads.
const LEFT = 1;
const RIGHT = 3;
const BACK = 8;
const FORWARD = 9;

export class PointerArea {
  // `report(object)` gets every pointer report.
  constructor(report) {
    this.report = report;
    this.actor = null;
    this.left = 0;
    this.right = 0;
    this.held = new Set();
    this.last = null;
  }

  // Shows the area over `rect` (already cut to its output), or hides it for null.
  set(rect) {
    this.clear();
    if (!rect) return;
    const actor = new Clutter.Actor({ reactive: true, name: 'vantelo-pointer-area' });
    actor.set_position(rect.x, rect.y);
    actor.set_size(rect.w, rect.h);
    const moved = (_actor, event) => {
      this.send(event);
      return Clutter.EVENT_STOP;
    };
    actor.connect('enter-event', moved);
    actor.connect('motion-event', moved);
    actor.connect('leave-event', () => {
      // Destroying the actor under the pointer sends a leave too; clear() reports that one.
      if (actor === this.actor) this.gone();
      return Clutter.EVENT_STOP;
    });
    actor.connect('button-press-event', (_actor, event) => {
      const button = event.get_button();
      if (button === LEFT) this.left += 1;
      if (button === RIGHT) this.right += 1;
      this.held.add(button);
      return moved(_actor, event);
    });
    actor.connect('button-release-event', (_actor, event) => {
      this.held.delete(event.get_button());
      return moved(_actor, event);
    });
    actor.connect('scroll-event', () => Clutter.EVENT_STOP);
    const group = Main.layoutManager.uiGroup;
    group.add_child(actor);
    group.set_child_above_sibling(actor, null);
    this.actor = actor;
  }

  send(event) {
    const [x, y] = event.get_coords();
    const now = {
      ev: 'pointer',
      x,
      y,
      left: this.left,
      right: this.right,
      b4: this.held.has(BACK),
      b5: this.held.has(FORWARD),
    };
    const text = JSON.stringify(now);
    if (text === this.last) return;
    this.last = text;
    this.report(now);
  }

  gone() {
    if (this.last === null) return;
    this.last = null;
    this.held.clear();
    this.report(pointerGone());
  }

  // Every hide tells the app the pointer is gone, even one it never saw.
  clear() {
    if (!this.actor) return;
    const actor = this.actor;
    this.actor = null;
    actor.destroy();
    this.last = null;
    this.held.clear();
    this.report(pointerGone());
  }
}
