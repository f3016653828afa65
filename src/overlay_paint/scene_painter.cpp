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
#include <optional>

#include "overlay/constants.h"
#include "overlay/picture.h"
#include "overlay/repaint_boxes.h"
#include "overlay_paint/pixel_fill.h"

namespace vantelo::overlay {
namespace {

QColor colour(Rgb rgb, int alpha_milli) {
  QColor c(rgb.r, rgb.g, rgb.b);
  c.setAlphaF(static_cast<float>(alpha_milli) / 1000);
  return c;
}

// The colour of a sender's slot; a slot out of range (a hand-made picture)
// takes the nearest.
Rgb slot_colour(int slot) { return kSlotColours[std::clamp(slot, 0, kSlotCount - 1)]; }

QPointF at(Point p) { return QPointF(p.x, p.y); }

// Names and labels: the note's face, smaller.
QFont small_font(double pixels) {
  QFont font = note_font();
  font.setPixelSize(static_cast<int>(pixels));
  return font;
}

// How far below the top of a line its baseline lies. The page draws with a
// "top" baseline: the top of the em box, which browsers place by the
// typographic ascent and descent scaled to add up to the font size (so it is
// not the font's ascent, which also holds the line gap).
double em_box_ascent(const QFont& font, double pixels) {
  const QRawFont raw = QRawFont::fromFont(font);
  const QByteArray os2 = raw.fontTable("OS/2");
  if (os2.size() >= 72) {
    const auto* bytes = reinterpret_cast<const uchar*>(os2.constData());
    const double ascent = qFromBigEndian<qint16>(bytes + 68);
    const double descent = -static_cast<double>(qFromBigEndian<qint16>(bytes + 70));
    if (ascent >= 0 && ascent + descent > 0) {
      // In 1/64 px, as the browser's layout units round it.
      return std::round(ascent * pixels / (ascent + descent) * 64) / 64;
    }
  }
  const QFontMetricsF metrics(font);
  return metrics.ascent() * pixels / (metrics.ascent() + metrics.descent());
}

double baseline_offset() {
  static const double offset = em_box_ascent(note_font(), kNoteFontPixels);
  return offset;
}

// A sender's name as the characters are (no markup), on one line, cut with an
// ellipsis where it is wider than `room`. Names and labels share one size.
void draw_name(QPainter& painter, Point origin, const std::string& name, double room) {
  static const QFont font = small_font(kNameFontPixels);
  static const double ascent = em_box_ascent(font, kNameFontPixels);
  const QFontMetricsF metrics(font);
  QString text = QString::fromStdString(name);
  // The picture measured the name by scaling the note font; a fraction of a
  // pixel over is not worth an ellipsis.
  if (metrics.horizontalAdvance(text) > room + 1) text = metrics.elidedText(text, Qt::ElideRight, room);
  painter.setFont(font);
  painter.drawText(QPointF(origin.x, origin.y + ascent), text);
}

// A stroked circle, filled as the ring between its two edges: QPainter's
// stroker makes a wide pen on a small circle too thin on the diagonals, where
// a canvas strokes it true. Written straight into the pixels where the
// painter's target allows it, through the painter's path filler otherwise.
void stroke_circle(QPainter& painter, const std::optional<PixelTarget>& direct, QPointF centre, double radius,
                   double line_width, const QColor& colour) {
  const double r = std::max(0.0, radius);
  const double outer = r + line_width / 2;
  const double inner = std::max(0.0, r - line_width / 2);
  if (direct) {
    fill_ring(*direct, centre, outer, inner, colour);
    return;
  }
  QPainterPath ring;
  ring.addEllipse(centre, outer, outer);
  if (inner > 0) ring.addEllipse(centre, inner, inner);
  ring.setFillRule(Qt::OddEvenFill);
  painter.fillPath(ring, colour);
}

void paint_pulse(QPainter& painter, const std::optional<PixelTarget>& direct, const PulseMark& pulse) {
  for (const Ring& ring : pulse.rings) {
    stroke_circle(painter, direct, at(pulse.at), ring.radius, ring.line_width,
                  colour(ring.white ? kWhite : slot_colour(pulse.slot), ring.alpha));
  }
}

void paint_note(QPainter& painter, const NoteMark& note) {
  const Box& box = note.box;
  const double radius = std::max(0.0, std::min({kNoteRadius, box.w / 2, box.h / 2}));
  QPainterPath frame;
  frame.addRoundedRect(QRectF(box.x, box.y, box.w, box.h), radius, radius);
  painter.fillPath(frame, colour(kNoteFill, note.fill_alpha));

  const Rgb accent = slot_colour(note.slot);
  painter.setPen(QPen(colour(accent, note.bar_alpha), 2, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(box.x + 1, box.y + 8), QPointF(box.x + 1, box.y + box.h - 8));

  // Drawn as the characters are; nothing in a note is markup.
  painter.save();
  painter.setClipRect(
      QRectF(box.x - kNoteInkMargin, box.y - kNoteInkMargin, box.w + 2 * kNoteInkMargin, box.h + 2 * kNoteInkMargin),
      Qt::IntersectClip);
  if (note.name.text && note.name.max_width > 0) {
    painter.setPen(colour(accent, note.text_alpha));
    draw_name(painter, note.name.origin, *note.name.text, note.name.max_width);
  }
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
    painter.fillPath(caret, colour(accent, note.caret_alpha));
  }
}

void paint_trail(QPainter& painter, const std::optional<PixelTarget>& direct, const std::vector<Segment>& trail) {
  for (const Segment& segment : trail) {
    const QColor c = colour(slot_colour(segment.slot), segment.alpha);
    if (direct) {
      fill_segment(*direct, at(segment.from), at(segment.to), segment.line_width, c);
      continue;
    }
    painter.setPen(QPen(c, segment.line_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(at(segment.from), at(segment.to));
  }
}

// The wisp's rings and dot stay with Qt's filler: three small fills a frame,
// and what the end-to-end tests read off the screen as the accent (the
// accent ring over the white one, half a pixel wide on either side) is
// Qt's antialiasing of them.
void paint_wisp(QPainter& painter, const WispMark& wisp) {
  const std::optional<PixelTarget> direct;
  const QPointF centre = at(wisp.at);
  const Rgb accent = slot_colour(wisp.slot);
  QRadialGradient glow(centre, kGlowRadius);
  glow.setColorAt(0, colour(accent, wisp.glow_alpha));
  glow.setColorAt(1, colour(accent, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(centre, kGlowRadius, kGlowRadius);

  stroke_circle(painter, direct, centre, kRingRadius, kWhiteRingWidth, colour(kWhite, wisp.white_alpha));
  stroke_circle(painter, direct, centre, kRingRadius, kAccentRingWidth, colour(accent, wisp.accent_alpha));

  painter.setPen(Qt::NoPen);
  painter.setBrush(colour(accent, wisp.dot_alpha));
  painter.drawEllipse(centre, kDotRadius, kDotRadius);
}

void paint_label(QPainter& painter, const LabelMark& label) {
  const Box& box = label.box;
  QPainterPath pill;
  pill.addRoundedRect(QRectF(box.x, box.y, box.w, box.h), box.h / 2, box.h / 2);
  painter.fillPath(pill, colour(slot_colour(label.slot), label.fill_alpha));
  painter.save();
  painter.setClipRect(QRectF(box.x, box.y, box.w, box.h), Qt::IntersectClip);
  painter.setPen(colour(kWhite, label.text_alpha));
  draw_name(painter, label.text_origin, *label.text, label.text_width);
  painter.restore();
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
  for (const auto& box : joined_boxes(boxes)) region += QRectF(box.x, box.y, box.w, box.h).toAlignedRect();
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
  const std::optional<PixelTarget> direct = pixel_target(painter);
  for (const auto& pulse : picture.pulses) paint_pulse(painter, direct, pulse);
  for (const auto& note : picture.notes) paint_note(painter, note);
  paint_trail(painter, direct, picture.trail);
  for (const auto& wisp : picture.wisps) paint_wisp(painter, wisp);
  for (const auto& label : picture.labels) paint_label(painter, label);
  painter.restore();
}

}  // namespace vantelo::overlay
