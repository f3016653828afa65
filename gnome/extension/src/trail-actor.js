// The trail drawn straight into the stage's framebuffer, one quad a segment
// through a fragment shader that antialiases the stroke (trail-quads.js):
// nothing is rasterised on the CPU and no texture is uploaded per frame.
// Its paint volume is the trail's bounds, so Clutter redraws only there
// (and where the trail was the frame before).
import Clutter from 'gi://Clutter';
import Cogl from 'gi://Cogl';
import GObject from 'gi://GObject';
import Graphene from 'gi://Graphene';
import { TRAIL_FRAGMENT } from './trail-quads.js';

// Layers whose coordinates carry each quad's numbers to the shader.
const LAYERS = 3;

function trailPipeline(context) {
  const pipeline = Cogl.Pipeline.new(context);
  for (let layer = 0; layer < LAYERS; layer += 1) pipeline.set_layer_null_texture(layer);
  // With Cogl's default colour, opaque white, the quads came out plain white,
  // shader or not; with a translucent one, what the shader sets is drawn and
  // blended. It runs after the layers' own (unused) lookups.
  pipeline.set_color4f(0, 0, 0, 0.5);
  pipeline.add_snippet(Cogl.Snippet.new(Cogl.SnippetHook.FRAGMENT, '', TRAIL_FRAGMENT));
  return pipeline;
}

// Registered on first use: the class needs the shell's Clutter, which only
// the running shell has.
let TrailActorClass = null;

function registerTrailActor() {
  return GObject.registerClass(
    class VanteloTrailActor extends Clutter.Actor {
      _init() {
        super._init({ reactive: false });
        this.quads = [];
        this.bounds = null;
        this.pipeline = null;
      }

      // `trailQuads`' result for this frame.
      setQuads({ quads, bounds }) {
        if (quads.length === 0 && this.quads.length === 0) return;
        this.quads = quads;
        this.bounds = bounds;
        this.queue_redraw();
      }

      isEmpty() {
        return this.quads.length === 0;
      }

      vfunc_get_paint_volume(volume) {
        const b = this.bounds ?? { x1: 0, y1: 0, x2: 0, y2: 0 };
        volume.set_origin(new Graphene.Point3D({ x: b.x1, y: b.y1, z: 0 }));
        volume.set_width(b.x2 - b.x1);
        volume.set_height(b.y2 - b.y1);
        return true;
      }

      vfunc_paint(context) {
        if (this.quads.length === 0) return;
        const framebuffer = context.get_framebuffer();
        // The framebuffer's Cogl context: how the shell reaches it changes
        // between versions, the framebuffer's own does not.
        this.pipeline ??= trailPipeline(framebuffer.get_context());
        for (const { x1, y1, x2, y2, coords } of this.quads)
          framebuffer.draw_multitextured_rectangle(this.pipeline, x1, y1, x2, y2, coords, coords.length);
      }
    },
  );
}

export function createTrailActor() {
  TrailActorClass ??= registerTrailActor();
  return new TrailActorClass();
}
