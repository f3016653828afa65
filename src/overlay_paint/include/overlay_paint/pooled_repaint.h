#pragma once
// A window's repaint painted on a thread of Qt's global thread pool, straight
// into the window's pixels.
//
// Qt's raster engine (Qt 5.15 and Qt 6.4, which the layer helper and the app
// build with) splits every fill of 96 spans or more into pieces for
// QThreadPool::globalInstance() and waits for them, unless the painting
// thread is one of that pool's own. An antialiased ring is such a fill: forty
// pulses made hundreds of hand-overs a frame, each a wake-up and a wait
// costing more than the fill on a loaded machine. Painted from a pool thread,
// the same fills run in place, and the frame pays one hand-over. (Newer Qt
// versions split fills on a private pool of their own, where this neither
// helps nor harms.)
#include <QRegion>

#include "overlay/scene.h"

class QPaintDevice;

namespace vantelo::overlay {

// Does what repaint_scene does to `target` (clears `region`, paints the scene
// at T over it) from a thread of the global pool, and returns once it is
// painted; when no pool thread takes the task up within a display refresh,
// on the caller's thread. Returns false, having painted nothing, when
// `target` is not an image (a window system without raster pixels): the
// caller paints it with its own painter then. Reads the scene, never changes
// it.
bool repaint_from_pool(QPaintDevice* target, const QRegion& region, const Scene& scene, Millis T);

}  // namespace vantelo::overlay
