#pragma once
// Paints an overlay scene with QPainter: pulses, notes, trails, then the
// wisps on top and their names above them, in logical pixels. Built for Qt 6 in the app and for Qt 5 in the
// Wayland layer helper, from the same sources.
#include <QFont>
#include <QFontMetricsF>
#include <QRegion>
#include <vector>

#include "overlay/picture.h"
#include "overlay/scene.h"

class QPainter;

namespace vantelo::overlay {

// The note font: the desktop's monospace face through fontconfig, weight
// 500, 15 px.
QFont note_font();

// Measures note lines in the note font, for Scene.
TextWidth note_text_width();

// Paints the scene as it stands at time T onto a painter whose transform maps
// logical pixels to the device and whose target was cleared (or clipped to
// cleared areas) by the caller. Reads the scene, never changes it.
void paint_scene(QPainter& painter, const Scene& scene, Millis T);

// The area a window repaints for a frame plan's boxes: they carry room for
// antialiasing, and rounded outwards to whole pixels they cover every pixel
// that may change. Boxes close together are joined first (joined_boxes).
QRegion repaint_region(const std::vector<Box>& boxes);

// A window's repaint: clears `region` alone (everything outside it keeps what
// was painted before) and paints the scene at T over it.
void repaint_scene(QPainter& painter, const QRegion& region, const Scene& scene, Millis T);

// The same for a picture already taken (picture_of): for a caller that also
// plans with it, or a test that alters one mark.
void paint_picture(QPainter& painter, const Picture& picture);

}  // namespace vantelo::overlay
