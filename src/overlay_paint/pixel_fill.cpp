#include "overlay_paint/pixel_fill.h"

#include <QPaintEngine>
#include <QRect>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantelo::overlay {
namespace {

// x · a / 255 on each of the four bytes, rounded as Qt's own blending does.
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

inline void blend(std::uint32_t& pixel, std::uint32_t colour, std::uint32_t level) {
  const std::uint32_t source = level == 255 ? colour : byte_mul(colour, level);
  pixel = source + byte_mul(pixel, 255 - (source >> 24));
}

// The page's canvas, like Qt's path filler, fills a circle as a polygon of
// short chords, which lie just inside the true circle. Edges this far in
// (device pixels) match the page's pictures best: exact circles left a
// young pulse's ring 1.6 % of its pixels off by more than the equivalence
// tolerance, against 0.5 % now and 0.4 % for Qt's filler.
constexpr double kInward = 0.05;

constexpr double kPi = 3.14159265358979323846;

bool whole(double value) { return value == std::floor(value); }

// The pixels of one row whose centres lie within `reach` of the centre on
// that row, as [first, last); empty when the row passes beyond it.
struct Span {
  int first = 0;
  int last = 0;
};

Span span_within(double reach, double dy, double cx) {
  const double squared = reach * reach - dy * dy;
  if (reach <= 0 || squared <= 0) return {};
  const double half = std::sqrt(squared);
  // Pixel x's centre is x + 0.5.
  return Span{static_cast<int>(std::ceil(cx - half - 0.5)), static_cast<int>(std::floor(cx + half - 0.5)) + 1};
}

// A circle smaller than a pixel covers no more of one than its area.
float most_cover(double radius) { return static_cast<float>(std::min(1.0, kPi * radius * radius)); }

// Widest run of one row handled at a time: the covers are worked out for
// the whole run first, a loop the compiler turns into vector code, then
// blended.
constexpr int kRun = 256;

void fill_row(std::uint32_t* row, int from, int to, double cx, double dy, double outer, double inner,
              std::uint32_t colour) {
  // Single precision is ample: a thousandth of a pixel on the largest ring.
  const float dy2 = static_cast<float>(dy * dy);
  const float outer_edge = static_cast<float>(outer + 0.5);
  const float inner_edge = static_cast<float>(inner + 0.5);
  const float outer_most = most_cover(outer);
  const float inner_most = most_cover(inner);  // 0 for a disc: no hole
  std::uint8_t levels[kRun];
  for (int start = from; start < to; start += kRun) {
    const int n = std::min(kRun, to - start);
    const float first_dx = static_cast<float>(start + 0.5 - cx);
    for (int i = 0; i < n; ++i) {
      const float dx = first_dx + static_cast<float>(i);
      const float d = std::sqrt(dx * dx + dy2);
      const float cover =
          std::min(std::max(outer_edge - d, 0.0f), outer_most) - std::min(std::max(inner_edge - d, 0.0f), inner_most);
      levels[i] = static_cast<std::uint8_t>(std::max(cover, 0.0f) * 255 + 0.5f);
    }
    for (int i = 0; i < n; ++i) {
      if (levels[i] != 0) blend(row[start + i], colour, levels[i]);
    }
  }
}

// The pixels of row `y` whose centres may lie within `reach` of the segment
// from a to b (device pixels): the chords of the two end discs and the
// stretch of the band between them, which together are one run.
struct Interval {
  double low = 1e300;
  double high = -1e300;
  void add(double a, double b) {
    low = std::min(low, a);
    high = std::max(high, b);
  }
};

void add_chord(Interval& run, QPointF c, double reach, double yc) {
  const double squared = reach * reach - (yc - c.y()) * (yc - c.y());
  if (squared < 0) return;
  const double half = std::sqrt(squared);
  run.add(c.x() - half, c.x() + half);
}

// The x where `k · (x - x0) + rest` lies in [low, high], within `run`.
bool narrow(double& lo, double& hi, double k, double rest, double low, double high) {
  if (k == 0) return rest >= low && rest <= high;
  double a = (low - rest) / k;
  double b = (high - rest) / k;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, a);
  hi = std::min(hi, b);
  return lo <= hi;
}

Interval segment_run(QPointF a, QPointF b, double length, QPointF along, double reach, double yc) {
  Interval run;
  add_chord(run, a, reach, yc);
  add_chord(run, b, reach, yc);
  if (length > 0) {
    // Points a + t·along + s·across, t in [0, length], s in [-reach, reach].
    const QPointF across(-along.y(), along.x());
    double lo = -1e300;
    double hi = 1e300;
    const double dy = yc - a.y();
    if (narrow(lo, hi, along.x(), dy * along.y() - a.x() * along.x(), 0, length) &&
        narrow(lo, hi, across.x(), dy * across.y() - a.x() * across.x(), -reach, reach)) {
      run.add(lo, hi);
    }
  }
  return run;
}

}  // namespace

std::optional<PixelTarget> pixel_target(const QPainter& painter) {
  QPaintDevice* device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image) return std::nullopt;
  if (painter.paintEngine() == nullptr || painter.paintEngine()->type() != QPaintEngine::Raster) return std::nullopt;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied) return std::nullopt;
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1) return std::nullopt;
  const QTransform m = painter.deviceTransform();
  if (m.type() > QTransform::TxScale || m.m11() != m.m22() || !(m.m11() >= 1) || !whole(m.m11()) || !whole(m.dx()) ||
      !whole(m.dy())) {
    return std::nullopt;
  }
  PixelTarget target;
  target.image = image;
  target.scale = m.m11();
  target.offset = QPointF(m.dx(), m.dy());
  const QRect all = image->rect();
  // With a whole-number scale and shift, the clip maps onto device pixels
  // exactly as the painter's own fills see it.
  target.clip = painter.hasClipping() ? m.map(painter.clipRegion()) & all : QRegion(all);
  return target;
}

void fill_ring(const PixelTarget& target, QPointF centre, double outer, double inner, const QColor& colour) {
  if (target.image == nullptr || !(outer > 0) || colour.alpha() == 0) return;
  const double s = target.scale;
  const double cx = centre.x() * s + target.offset.x();
  const double cy = centre.y() * s + target.offset.y();
  const double r_out = outer * s - kInward;
  const double r_in = inner > 0 ? std::max(0.0, inner * s - kInward) : 0.0;
  if (!(r_in < r_out)) return;
  const std::uint32_t premultiplied = qPremultiply(colour.rgba());

  // Cover reaches half a pixel past the outer edge; inside the inner edge
  // less half a pixel there is none.
  const double reach = r_out + 0.5;
  const double hole = r_in - 0.5;
  const QRect bounds(QPoint(static_cast<int>(std::floor(cx - reach)), static_cast<int>(std::floor(cy - reach))),
                     QPoint(static_cast<int>(std::ceil(cx + reach)), static_cast<int>(std::ceil(cy + reach))));
  const QImage& image = *target.image;
  const int stride = image.bytesPerLine() / 4;
  // The pixels the painter itself writes: it took them at begin(), and
  // bits() would copy them away from it were the image shared meanwhile.
  auto* pixels = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image.constBits()));
  // A region's rectangles come in bands from top to bottom.
  for (const QRect& rect : target.clip) {
    if (rect.top() > bounds.bottom()) break;
    if (rect.bottom() < bounds.top() || rect.right() < bounds.left() || rect.left() > bounds.right()) continue;
    const QRect area = rect & bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const double dy = y + 0.5 - cy;
      const Span ring = span_within(reach, dy, cx);
      const Span empty = span_within(hole, dy, cx);
      std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      const int left = std::max(ring.first, area.left());
      const int right = std::min(ring.last, area.right() + 1);
      if (empty.first >= empty.last) {
        fill_row(row, left, right, cx, dy, r_out, r_in, premultiplied);
        continue;
      }
      fill_row(row, left, std::min(right, empty.first), cx, dy, r_out, r_in, premultiplied);
      fill_row(row, std::max(left, empty.last), right, cx, dy, r_out, r_in, premultiplied);
    }
  }
}

void fill_segment(const PixelTarget& target, QPointF from, QPointF to, double line_width, const QColor& colour) {
  if (target.image == nullptr || !(line_width > 0) || colour.alpha() == 0) return;
  const double s = target.scale;
  const QPointF a = from * s + target.offset;
  const QPointF b = to * s + target.offset;
  const double half = line_width * s / 2;
  const double reach = half + 0.5;
  // A line thinner than a pixel covers no more of one than its width.
  const float most = static_cast<float>(std::min(1.0, 2 * half));
  const QPointF d = b - a;
  const double length = std::hypot(d.x(), d.y());
  const QPointF along = length > 0 ? d / length : QPointF(1, 0);
  const std::uint32_t premultiplied = qPremultiply(colour.rgba());

  const int top = static_cast<int>(std::floor(std::min(a.y(), b.y()) - reach));
  const int bottom = static_cast<int>(std::ceil(std::max(a.y(), b.y()) + reach));
  const int left = static_cast<int>(std::floor(std::min(a.x(), b.x()) - reach));
  const int right = static_cast<int>(std::ceil(std::max(a.x(), b.x()) + reach));
  const QImage& image = *target.image;
  const int stride = image.bytesPerLine() / 4;
  auto* pixels = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image.constBits()));
  for (const QRect& rect : target.clip) {
    if (rect.top() > bottom) break;
    if (rect.bottom() < top || rect.right() < left || rect.left() > right) continue;
    for (int y = std::max(top, rect.top()); y <= std::min(bottom, rect.bottom()); ++y) {
      const double yc = y + 0.5;
      const Interval run = segment_run(a, b, length, along, reach, yc);
      if (run.low > run.high) continue;
      // Pixel x's centre is x + 0.5.
      const int first = std::max(rect.left(), static_cast<int>(std::ceil(run.low - 0.5)));
      const int last = std::min(rect.right(), static_cast<int>(std::floor(run.high - 0.5)));
      std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = first; x <= last; ++x) {
        // The distance from the pixel's centre to the nearest point of the
        // segment.
        const double px = x + 0.5 - a.x();
        const double py = yc - a.y();
        const double t = std::clamp(px * along.x() + py * along.y(), 0.0, length);
        const double ex = px - t * along.x();
        const double ey = py - t * along.y();
        const double dist = std::sqrt(ex * ex + ey * ey);
        const float cover = std::min(std::max(static_cast<float>(reach - dist), 0.0f), most);
        const auto level = static_cast<std::uint32_t>(cover * 255 + 0.5f);
        if (level != 0) blend(row[x], premultiplied, level);
      }
    }
  }
}

}  // namespace vantelo::overlay
