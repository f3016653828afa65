#include "overlay_paint/scene_painter.h"

#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QRawFont>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "overlay/constants.h"
#include "overlay/picture.h"

namespace vantelo::overlay {
namespace {

QColor colour(Rgb rgb, int alpha_milli) {
  QColor c(rgb.r, rgb.g, rgb.b);
  c.setAlphaF(static_cast<float>(alpha_milli) / 1000);
  return c;
}

QPointF at(Point p) { return QPointF(p.x, p.y); }

// How far below the top of a line its baseline lies. The page draws with a
// "top" baseline: the top of the em box, which browsers place by the
// typographic ascent and descent scaled to add up to the font size (so it is
// not the font's ascent, which also holds the line gap).
double em_box_ascent(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  const QByteArray os2 = raw.fontTable("OS/2");
  if (os2.size() >= 72) {
    const auto* bytes = reinterpret_cast<const uchar*>(os2.constData());
    const double ascent = qFromBigEndian<qint16>(bytes + 68);
    const double descent = -static_cast<double>(qFromBigEndian<qint16>(bytes + 70));
    if (ascent >= 0 && ascent + descent > 0) {
      // In 1/64 px, as the browser's layout units round it.
      return std::round(ascent * kNoteFontPixels / (ascent + descent) * 64) / 64;
    }
  }
  const QFontMetricsF metrics(font);
  return metrics.ascent() * kNoteFontPixels / (metrics.ascent() + metrics.descent());
}

double baseline_offset() {
  static const double offset = em_box_ascent(note_font());
  return offset;
}

// A stroked circle, filled as the ring between its two edges: QPainter's
// stroker makes a wide pen on a small circle too thin on the diagonals, where
// a canvas strokes it true.
void stroke_circle(QPainter& painter, QPointF centre, double radius, double line_width, const QColor& colour) {
  const double r = std::max(0.0, radius);
  const double outer = r + line_width / 2;
  const double inner = std::max(0.0, r - line_width / 2);
  QPainterPath ring;
  ring.addEllipse(centre, outer, outer);
  if (inner > 0) ring.addEllipse(centre, inner, inner);
  ring.setFillRule(Qt::OddEvenFill);
  painter.fillPath(ring, colour);
}

void paint_pulse(QPainter& painter, const PulseMark& pulse) {
  for (const Ring& ring : pulse.rings) {
    stroke_circle(painter, at(pulse.at), ring.radius, ring.line_width,
                  colour(ring.white ? kWhite : kAccent, ring.alpha));
  }
}

void paint_note(QPainter& painter, const NoteMark& note) {
  const Box& box = note.box;
  const double radius = std::max(0.0, std::min({kNoteRadius, box.w / 2, box.h / 2}));
  QPainterPath frame;
  frame.addRoundedRect(QRectF(box.x, box.y, box.w, box.h), radius, radius);
  painter.fillPath(frame, colour(kNoteFill, note.fill_alpha));

  painter.setPen(QPen(colour(kAccent, note.bar_alpha), 2, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(box.x + 1, box.y + 8), QPointF(box.x + 1, box.y + box.h - 8));

  // Drawn as the characters are; nothing in a note is markup.
  painter.save();
  painter.setClipRect(
      QRectF(box.x - kNoteInkMargin, box.y - kNoteInkMargin, box.w + 2 * kNoteInkMargin, box.h + 2 * kNoteInkMargin),
      Qt::IntersectClip);
  painter.setFont(note_font());
  painter.setPen(colour(kWhite, note.text_alpha));
  for (const NoteLine& line : note.lines) {
    // Like a canvas's fillText with a maximum width: wider text is squeezed
    // horizontally to fit, and none is drawn without room.
    if (!(line.max_width > 0)) continue;
    painter.save();
    painter.translate(line.origin.x, line.origin.y + baseline_offset());
    if (line.width > line.max_width) painter.scale(line.max_width / line.width, 1);
    painter.drawText(QPointF(0, 0), QString::fromStdString(*line.text));
    painter.restore();
  }
  painter.restore();

  if (note.caret) {
    QPainterPath caret;
    caret.addRect(QRectF(note.caret->x, note.caret->y, note.caret->w, note.caret->h));
    painter.fillPath(caret, colour(kAccent, note.caret_alpha));
  }
}

void paint_trail(QPainter& painter, const std::vector<Segment>& trail) {
  for (const Segment& segment : trail) {
    painter.setPen(
        QPen(colour(kAccent, segment.alpha), segment.line_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(at(segment.from), at(segment.to));
  }
}

void paint_wisp(QPainter& painter, const WispMark& wisp) {
  const QPointF centre = at(wisp.at);
  QRadialGradient glow(centre, kGlowRadius);
  glow.setColorAt(0, colour(kAccent, wisp.glow_alpha));
  glow.setColorAt(1, colour(kAccent, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(centre, kGlowRadius, kGlowRadius);

  stroke_circle(painter, centre, kRingRadius, kWhiteRingWidth, colour(kWhite, wisp.white_alpha));
  stroke_circle(painter, centre, kRingRadius, kAccentRingWidth, colour(kAccent, wisp.accent_alpha));

  painter.setPen(Qt::NoPen);
  painter.setBrush(colour(kAccent, wisp.dot_alpha));
  painter.drawEllipse(centre, kDotRadius, kDotRadius);
}

}  // namespace

QFont note_font() {
  QFont font(QStringLiteral("monospace"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setWeight(QFont::Medium);
  font.setPixelSize(static_cast<int>(kNoteFontPixels));
  return font;
}

TextWidth note_text_width() {
  const QFontMetricsF metrics(note_font());
  return [metrics](const std::string& line) { return metrics.horizontalAdvance(QString::fromStdString(line)); };
}

void paint_scene(QPainter& painter, const Scene& scene, Millis T) { paint_picture(painter, picture_of(scene, T)); }

QRegion repaint_region(const std::vector<Box>& boxes) {
  QRegion region;
  for (const auto& box : boxes) region += QRectF(box.x, box.y, box.w, box.h).toAlignedRect();
  return region;
}

void repaint_scene(QPainter& painter, const QRegion& region, const Scene& scene, Millis T) {
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& rect : region) painter.fillRect(rect, Qt::transparent);
  painter.restore();
  paint_scene(painter, scene, T);
}

void paint_picture(QPainter& painter, const Picture& picture) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  for (const auto& pulse : picture.pulses) paint_pulse(painter, pulse);
  for (const auto& note : picture.notes) paint_note(painter, note);
  paint_trail(painter, picture.trail);
  if (picture.wisp) paint_wisp(painter, *picture.wisp);
  painter.restore();
}

}  // namespace vantelo::overlay
