// The guest's overlay inside the shell: the shared overlay model's state,
// drawn as one small canvas per mark (the trail, whose every segment
// changes each frame, as quads the GPU covers) on a non-reactive layer above
// every window, so that clicks and keys go to the windows below and only the
// marks that change are painted again. Frames come from the stage's clock
// while anything moves, and stop when nothing is left to draw.
import Clutter from 'gi://Clutter';
import GLib from 'gi://GLib';
import GObject from 'gi://GObject';
import St from 'gi://St';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import { advanceFrame } from '../overlay/frame.js';
import {
  applyClearMarks,
  applyPulse,
  applyText,
  applyWisp,
  createOverlayState,
  setViewport,
  startLoop,
} from '../overlay/model.js';
import { VISIBILITY_FLOOR } from '../overlay/constants.js';
import { PULSE_REACH, WISP_REACH, clear, drawNote, drawPulse, drawWisp, notePlan } from './draw.js';
import { createTrailActor } from './trail-actor.js';
import { trailQuads } from './trail-quads.js';

// Events that arrive before the overlay has a size wait, the newest ones.
const WAITING_CAP = 512;
// Half the wisp's canvas: its reach, in whole pixels.
const WISP_HALF = Math.ceil(WISP_REACH);

const now = () => GLib.get_monotonic_time() / 1000;

// One mark's canvas, placed by its translation: a move changes only where
// Clutter draws it, never the stage's layout nor the canvas's pixels.
class MarkActor {
  constructor(layer) {
    this.area = new St.DrawingArea({ reactive: false });
    this.key = null;
    this.painter = null;
    this.x = null;
    this.y = null;
    this.width = 0;
    this.height = 0;
    this.area.connect('repaint', (area) => {
      const cr = area.get_context();
      clear(cr);
      if (this.painter) this.painter(cr);
      cr.$dispose();
    });
    layer.add_child(this.area);
  }

  moveTo(x, y) {
    if (x === this.x && y === this.y) return;
    this.x = x;
    this.y = y;
    this.area.set_translation(x, y, 0);
  }

  // Paints the canvas again when its size or `key` (its picture, relative to
  // its corner) differs from the last; `painter(cr)` draws it.
  paint(width, height, key, painter) {
    if (width !== this.width || height !== this.height) {
      this.width = width;
      this.height = height;
      this.area.set_size(width, height);
    } else if (key === this.key) {
      return;
    }
    this.key = key;
    this.painter = painter;
    this.area.queue_repaint();
  }

  // Covers (x, y, w, h) from whole pixels; `draw(cr, ox, oy)` gets the
  // canvas's origin.
  cover(x, y, w, h, key, draw) {
    const left = Math.floor(x);
    const top = Math.floor(y);
    const width = Math.max(1, Math.ceil(x + w) - left);
    const height = Math.max(1, Math.ceil(y + h) - top);
    this.moveTo(left, top);
    // A hundredth of a pixel is below what antialiasing shows.
    const fullKey = `${key}|${(x - left).toFixed(2)},${(y - top).toFixed(2)}`;
    this.paint(width, height, fullKey, (cr) => draw(cr, left, top));
  }

  destroy() {
    this.area.destroy();
  }
}

export class OverlayView {
  constructor() {
    this.state = createOverlayState();
    this.monitor = null; // {x, y, w, h} of the output the overlay covers
    this.waiting = [];
    this.root = new Clutter.Actor({ reactive: false, visible: false, name: 'vantelo-overlay' });
    Main.layoutManager.uiGroup.add_child(this.root);
    // One layer per kind of mark, in the order they stack: a new mark goes on
    // top of its own kind without the others being restacked each frame.
    this.layers = {};
    for (const kind of ['pulses', 'notes', 'trail', 'wisp']) {
      this.layers[kind] = new Clutter.Actor({ reactive: false });
      this.root.add_child(this.layers[kind]);
    }
    this.wisp = null;
    this.trail = createTrailActor();
    this.layers.trail.add_child(this.trail);
    this.pulses = new Map(); // pulse object -> MarkActor
    this.notes = new Map(); // note id -> MarkActor
    this.timeline = null;
    // Whatever the shell adds later must stay below the overlay.
    // (Shell 45's Clutter names the signal child-added; older ones actor-added.)
    const group = Main.layoutManager.uiGroup;
    const added = GObject.signal_lookup('child-added', group) ? 'child-added' : 'actor-added';
    this.childAdded = group.connect(added, () => this.raise());
  }

  raise() {
    const group = Main.layoutManager.uiGroup;
    if (this.root.get_parent() === group) group.set_child_above_sibling(this.root, null);
  }

  // Shows the overlay over `monitor`; the first show gives the model its size
  // and lets waiting events in.
  show(monitor) {
    this.monitor = monitor;
    this.root.set_position(monitor.x, monitor.y);
    this.root.set_size(monitor.w, monitor.h);
    for (const layer of Object.values(this.layers)) layer.set_size(monitor.w, monitor.h);
    this.root.clip_to_allocation = true;
    if (this.state.width === 0) {
      setViewport(this.state, monitor.w, monitor.h);
      const waiting = this.waiting;
      this.waiting = [];
      for (const { name, payload, at } of waiting) this.apply(name, payload, at);
    } else {
      setViewport(this.state, monitor.w, monitor.h);
    }
    this.raise();
    this.root.show();
    if (this.state.running) this.runFrames();
  }

  hide() {
    this.root.hide();
  }

  // Applies one event to the model, or keeps it until the overlay has a size.
  apply(name, payload, at = now()) {
    if (this.state.width === 0) {
      this.waiting.push({ name, payload, at });
      if (this.waiting.length > WAITING_CAP) this.waiting.shift();
      return;
    }
    let start = false;
    if (name === 'wisp') start = applyWisp(this.state, payload);
    else if (name === 'pulse') start = applyPulse(this.state, payload, at);
    else if (name === 'text') start = applyText(this.state, payload, at) || true;
    else if (name === 'clear-marks') start = applyClearMarks(this.state);
    if (!start) return;
    if (startLoop(this.state, now())) this.runFrames();
    else if (!this.timeline?.is_playing()) this.runFrames(); // the loop was resting
  }

  runFrames() {
    if (!this.timeline) {
      // Bound to the stage, whose clock ticks at the monitor's refresh.
      this.timeline = new Clutter.Timeline({ actor: global.stage, duration: 1000, repeat_count: -1 });
      this.timeline.connect('new-frame', () => this.frame(now()));
    }
    if (!this.timeline.is_playing()) this.timeline.start();
    // An event that wakes the loop is painted at once, not a frame later.
    this.frame(now());
  }

  frame(T) {
    const alive = advanceFrame(this.state, T);
    this.sync(T);
    if ((!alive || this.resting()) && this.timeline) this.timeline.stop();
  }

  // Nothing on screen can change until the next event: the wisp has reached
  // its target and its final visibility, and nothing else is drawn. The
  // model would keep its loop running for an armed wisp; its frames would
  // paint nothing, so they are skipped until an event wakes the loop.
  resting() {
    const s = this.state;
    const still = (a, b) => Math.abs(a - b) < 0.001;
    return (
      s.pulses.length === 0 &&
      s.notes.size === 0 &&
      this.trail.isEmpty() &&
      (s.visibility === 0 || s.visibility === 1) &&
      (!s.position || (still(s.position.x, s.target.x) && still(s.position.y, s.target.y)))
    );
  }

  // Brings every mark's canvas in line with the model at time T.
  sync(T) {
    const s = this.state;
    this.syncPulses(T);
    this.syncNotes(T);
    const visible = s.visibility > VISIBILITY_FLOOR && s.position;
    this.syncTrail(T, visible);
    if (visible) {
      // Painted once per visibility, centred on a whole pixel, and moved to
      // its sub-pixel place: a moving wisp costs no painting.
      // The fade in creeps towards 1 for seconds in steps no colour shows:
      // alphas reach Cairo with three decimals.
      const visibility = s.visibility;
      this.wisp ??= this.mark('wisp');
      this.wisp.paint(2 * WISP_HALF, 2 * WISP_HALF, visibility.toFixed(3), (cr) =>
        drawWisp(cr, { x: WISP_HALF, y: WISP_HALF }, visibility),
      );
      this.wisp.moveTo(s.position.x - WISP_HALF, s.position.y - WISP_HALF);
    } else if (this.wisp) {
      this.wisp.destroy();
      this.wisp = null;
    }
  }

  syncTrail(T, visible) {
    const s = this.state;
    // The shader antialiases in the device pixels of the monitor shown on.
    const scale = this.trail.get_resource_scale();
    this.trail.setQuads(visible ? trailQuads(s.trail, T, s.visibility, scale) : { quads: [], bounds: null });
  }

  mark(kind) {
    return new MarkActor(this.layers[kind]);
  }

  syncPulses(T) {
    const alive = new Set(this.state.pulses);
    for (const [pulse, actor] of this.pulses) {
      if (!alive.has(pulse)) {
        actor.destroy();
        this.pulses.delete(pulse);
      }
    }
    for (const pulse of this.state.pulses) {
      let actor = this.pulses.get(pulse);
      if (!actor) {
        actor = this.mark('pulses');
        this.pulses.set(pulse, actor);
      }
      const r = PULSE_REACH;
      actor.cover(pulse.x - r, pulse.y - r, 2 * r, 2 * r, `${T}`, (cr, ox, oy) => drawPulse(cr, pulse, T, ox, oy));
    }
  }

  syncNotes(T) {
    const s = this.state;
    for (const [id, actor] of this.notes) {
      if (!s.notes.has(id)) {
        actor.destroy();
        this.notes.delete(id);
      }
    }
    for (const [id, note] of s.notes) {
      const plan = notePlan(note, T, s.width, s.height);
      let actor = this.notes.get(id);
      if (!plan) {
        actor?.destroy();
        this.notes.delete(id);
        continue;
      }
      if (!actor) {
        actor = this.mark('notes');
        this.notes.set(id, actor);
      }
      const { box } = plan;
      actor.cover(box.x, box.y, box.w, box.h, plan.key, (cr, ox, oy) => drawNote(cr, plan, ox, oy));
    }
  }

  destroy() {
    Main.layoutManager.uiGroup.disconnect(this.childAdded);
    this.timeline?.stop();
    this.timeline = null;
    this.root.destroy();
  }
}
