#pragma once
// Rendering a scene into an image for the painter's tests.
#include <QImage>
#include <QPainter>

#include "overlay/scene.h"
#include "overlay_paint/scene_painter.h"

namespace vantelo::overlay::testing {

// A transparent image of the viewport at `density` device pixels per
// logical pixel, with the scene painted at T.
inline QImage render(const Scene& scene, Millis T, double density = 1) {
  QImage image(qRound(scene.width() * density), qRound(scene.height() * density), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(density);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint_scene(painter, scene, T);
  return image;
}

struct Rgba {
  int r, g, b, a;
};

// Premultiplied, as the image holds it.
inline Rgba pixel(const QImage& image, int x, int y) {
  const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
  return Rgba{qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

}  // namespace vantelo::overlay::testing
