// Rings and line segments written straight into an image's pixels: against
// the exact area of the shape in each pixel, within the painter's clip only, blended as the
// painter blends, and only where the painter's target allows it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "overlay_paint/pixel_fill.h"

namespace vantelo::overlay {
namespace {

QImage blank(int w, int h, double density = 1) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(density);
  image.fill(Qt::transparent);
  return image;
}

void fill_directly(QImage& image, QPointF centre, double outer, double inner, const QColor& colour,
                   const QRegion& clip = {}) {
  QPainter painter(&image);
  if (!clip.isEmpty()) painter.setClipRegion(clip);
  const auto target = pixel_target(painter);
  ASSERT_TRUE(target);
  fill_ring(*target, centre, outer, inner, colour);
}

// The share of device pixel (x, y) inside the ring, from 32 × 32 samples.
double exact_cover(int x, int y, double cx, double cy, double outer, double inner) {
  const double nearest = std::hypot(std::max({x - cx, cx - x - 1.0, 0.0}), std::max({y - cy, cy - y - 1.0, 0.0}));
  if (nearest > outer) return 0;
  constexpr int kSamples = 32;
  int inside = 0;
  for (int i = 0; i < kSamples; ++i) {
    for (int j = 0; j < kSamples; ++j) {
      const double d = std::hypot(x + (i + 0.5) / kSamples - cx, y + (j + 0.5) / kSamples - cy);
      if (d <= outer && d >= inner) ++inside;
    }
  }
  return double(inside) / (kSamples * kSamples);
}

// Edges lie a twentieth of a device pixel inside the circle, as the
// page's did.
constexpr double kInward = 0.05;

// The image's alpha against an exact cover (0..1 a pixel): the total of each,
// and the largest difference at one pixel, in alpha levels.
struct AgainstExact {
  double mass = 0;
  double exact_mass = 0;
  int worst = 0;
};
template <class Cover>
AgainstExact against_exact(const QImage& image, Cover cover) {
  AgainstExact out;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double want = 255 * cover(x, y);
      const int got = qAlpha(image.pixel(x, y));
      out.mass += got;
      out.exact_mass += want;
      out.worst = std::max(out.worst, int(std::lround(std::abs(got - want))));
    }
  }
  return out;
}

TEST(OverlayPixelFill, CoversEachPixelAsTheRingDoes) {
  struct Case {
    double cx, cy, outer, inner, density;
  };
  // Pulses' rings young and old, the wisp's rings and dot, off the pixel
  // grid, and at twice the density.
  const Case cases[] = {
      {40.3, 40.7, 7.5, 4.5, 1}, {40.5, 40.5, 12.8, 9.9, 1}, {50.25, 49.9, 46, 44.6, 1}, {40.31, 40.77, 8.2, 5.8, 1},
      {40.5, 40.5, 2.52, 0, 1},  {40.1, 40.9, 0.3, 0, 1},    {20.3, 20.7, 12.8, 9.9, 2},
  };
  for (const Case& c : cases) {
    QImage image = blank(100, 100, c.density);
    fill_directly(image, QPointF(c.cx, c.cy), c.outer, c.inner, Qt::white);
    const double s = c.density;
    const auto [mass, exact_mass, worst] = against_exact(image, [&](int x, int y) {
      return exact_cover(x, y, c.cx * s, c.cy * s, c.outer * s - kInward, c.inner > 0 ? c.inner * s - kInward : 0);
    });
    const std::string what =
        "ring " + std::to_string(c.inner) + ".." + std::to_string(c.outer) + " at density " + std::to_string(c.density);
    EXPECT_LE(worst, 20) << what;
    EXPECT_NEAR(mass, exact_mass, 0.015 * exact_mass + 20) << what;
  }
}

// The share of device pixel (x, y) within `half` of the segment a-b.
double exact_segment_cover(int x, int y, QPointF a, QPointF b, double half) {
  constexpr int kSamples = 32;
  const QPointF d = b - a;
  const double squared = QPointF::dotProduct(d, d);
  int inside = 0;
  for (int i = 0; i < kSamples; ++i) {
    for (int j = 0; j < kSamples; ++j) {
      const QPointF p(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
      const double t = squared > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / squared, 0.0, 1.0) : 0;
      const QPointF nearest = a + t * d;
      if (std::hypot(p.x() - nearest.x(), p.y() - nearest.y()) <= half) ++inside;
    }
  }
  return double(inside) / (kSamples * kSamples);
}

TEST(OverlayPixelFill, CoversEachPixelAsARoundCappedLineDoes) {
  struct Case {
    QPointF from, to;
    double width, density;
  };
  // A trail's segments: short and long, level, steep and slanted, thick and
  // thin, and at twice the density.
  const Case cases[] = {
      {{20.3, 30.6}, {31.7, 36.2}, 5.25, 1}, {{10.5, 40.5}, {70.5, 40.5}, 3, 1},   {{40.2, 10.1}, {41.0, 70.9}, 2.2, 1},
      {{30.3, 30.3}, {60.7, 64.1}, 1.05, 1}, {{10.3, 12.6}, {33.1, 20.2}, 3.5, 2},
  };
  for (const Case& c : cases) {
    QImage image = blank(90, 90, c.density);
    {
      QPainter painter(&image);
      const auto target = pixel_target(painter);
      ASSERT_TRUE(target);
      fill_segment(*target, c.from, c.to, c.width, Qt::white);
    }
    const double s = c.density;
    const auto [mass, exact_mass, worst] = against_exact(
        image, [&](int x, int y) { return exact_segment_cover(x, y, c.from * s, c.to * s, c.width * s / 2); });
    const std::string what = "segment of width " + std::to_string(c.width) + " at density " + std::to_string(c.density);
    // A line about a pixel wide is where the closed form is roughest.
    EXPECT_LE(worst, c.width * c.density < 2 ? 24 : 16) << what;
    EXPECT_NEAR(mass, exact_mass, 0.015 * exact_mass + 20) << what;
  }
}

TEST(OverlayPixelFill, BlendsOverWhatIsThereAsThePainterDoes) {
  // Where the ring covers a pixel whole, the result is the painter's own
  // source-over of that colour, to a level.
  QImage direct = blank(80, 80);
  direct.fill(QColor(20, 90, 200, 128));
  QImage painted = direct;
  QColor colour(226, 52, 43);
  colour.setAlphaF(0.6f);
  fill_directly(direct, QPointF(40, 40), 20, 10, colour);
  {
    QPainter painter(&painted);
    painter.fillRect(painted.rect(), colour);
  }
  for (const QPoint p : {QPoint(55, 40), QPoint(40, 24), QPoint(29, 29)}) {
    const QRgb a = direct.pixel(p);
    const QRgb b = painted.pixel(p);
    EXPECT_LE(std::abs(qRed(a) - qRed(b)), 1) << p.x() << "," << p.y();
    EXPECT_LE(std::abs(qGreen(a) - qGreen(b)), 1);
    EXPECT_LE(std::abs(qBlue(a) - qBlue(b)), 1);
    EXPECT_LE(std::abs(qAlpha(a) - qAlpha(b)), 1);
  }
  // The hole and the outside keep what was there.
  QImage background = blank(1, 1);
  background.fill(QColor(20, 90, 200, 128));
  EXPECT_EQ(direct.pixel(40, 40), background.pixel(0, 0));
  EXPECT_EQ(direct.pixel(2, 2), background.pixel(0, 0));
}

TEST(OverlayPixelFill, WritesOnlyInsideThePaintersClip) {
  for (const double density : {1.0, 2.0}) {
    const QRegion clip = QRegion(10, 10, 30, 25) + QRegion(45, 30, 20, 40);
    QImage clipped = blank(80, 80, density);
    clipped.fill(QColor(0, 0, 255, 255));
    QImage whole = clipped;
    fill_directly(clipped, QPointF(40.3, 40.6), 25, 20, Qt::white, clip);
    fill_directly(whole, QPointF(40.3, 40.6), 25, 20, Qt::white);
    for (QImage* image : {&clipped, &whole}) {
      QPainter painter(image);
      if (image == &clipped) painter.setClipRegion(clip);
      fill_segment(*pixel_target(painter), QPointF(5.5, 60.2), QPointF(70.3, 20.7), 4, Qt::red);
    }
    const QRegion device_clip = QTransform::fromScale(density, density).map(clip);
    int changed = 0;
    for (int y = 0; y < clipped.height(); ++y) {
      for (int x = 0; x < clipped.width(); ++x) {
        const bool inside = device_clip.contains(QPoint(x, y));
        const QRgb want = inside ? whole.pixel(x, y) : qRgba(0, 0, 255, 255);
        ASSERT_EQ(clipped.pixel(x, y), want) << x << "," << y << " at density " << density;
        if (inside && whole.pixel(x, y) != qRgba(0, 0, 255, 255)) ++changed;
      }
    }
    EXPECT_GT(changed, 100) << "the ring crosses the clip";
  }
}

TEST(OverlayPixelFill, OnlyForTargetsItCanWriteAsThePainterWould) {
  QImage image = blank(40, 40);
  {
    QPainter painter(&image);
    EXPECT_TRUE(pixel_target(painter));
    painter.scale(2, 2);
    painter.translate(3, 4);
    const auto scaled = pixel_target(painter);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->scale, 2);
    EXPECT_EQ(scaled->offset, QPointF(6, 8));
  }
  const auto refused = [](QPaintDevice& device, const std::function<void(QPainter&)>& set) {
    QPainter painter(&device);
    set(painter);
    return !pixel_target(painter);
  };
  EXPECT_TRUE(refused(image, [](QPainter& p) { p.rotate(10); }));
  EXPECT_TRUE(refused(image, [](QPainter& p) { p.scale(1.5, 1.5); }));
  EXPECT_TRUE(refused(image, [](QPainter& p) { p.translate(0.5, 0); }));
  EXPECT_TRUE(refused(image, [](QPainter& p) { p.setOpacity(0.5); }));
  EXPECT_TRUE(refused(image, [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); }));
  QImage straight(40, 40, QImage::Format_ARGB32);
  EXPECT_TRUE(refused(straight, [](QPainter&) {}));
  QImage fractional = blank(40, 40, 1.25);
  EXPECT_TRUE(refused(fractional, [](QPainter&) {}));
}

}  // namespace
}  // namespace vantelo::overlay
