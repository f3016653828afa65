#pragma once
// Antialiased rings, discs and round-capped line segments written straight
// into an image's pixels.
//
// Qt's path filler takes about 50 µs for one antialiased ring (the ellipses
// flattened into lines, every edge cell rasterised), and forty pulses draw a
// hundred rings a frame. A ring has a closed form instead: a pixel's cover
// is how far its centre lies inside the outer edge less how far inside the
// inner one, each clamped to one pixel, which is the exact area for a
// straight edge and within a few levels of it on the smallest circles drawn
// here. Only the pixels near the two edges are visited. A trail's segment is
// the same: its cover is how far a pixel's centre lies within half the line
// width of the segment, where Qt's stroker builds and fills a path for each.
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRegion>
#include <optional>

namespace vantelo::overlay {

// An image a painter draws into, where shapes may be written directly: the
// painter's mapping to device pixels (a whole-number scale and a whole-pixel
// offset) and what it may change (its clip, in device pixels).
struct PixelTarget {
  QImage* image = nullptr;
  double scale = 1;
  QPointF offset;
  QRegion clip;
};

// The target for this painter, or none when shapes must go through the
// painter: not a premultiplied ARGB32 image, a composition other than
// source-over, an opacity, or a transform other than a whole-number scale
// and a whole-pixel shift.
std::optional<PixelTarget> pixel_target(const QPainter& painter);

// Blends `colour` over the target, source-over, across the ring between
// radius `inner` and radius `outer` (logical pixels) around `centre`; a
// disc when `inner` is 0. Writes only inside the target's clip.
void fill_ring(const PixelTarget& target, QPointF centre, double outer, double inner, const QColor& colour);

// Blends `colour` over the target, source-over, across the line from `from`
// to `to` of width `line_width` with round caps (logical pixels), as a pen
// with round caps strokes it. Writes only inside the target's clip.
void fill_segment(const PixelTarget& target, QPointF from, QPointF to, double line_width, const QColor& colour);

}  // namespace vantelo::overlay
