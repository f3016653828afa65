// The painter, rendered into images: colours, alphas and places of each mark.
#include <gtest/gtest.h>

#include <cmath>

#include "overlay/picture.h"
#include "render.h"

namespace vantelo::overlay {
namespace {

using testing::pixel;
using testing::render;
using testing::Rgba;

constexpr double kWidth = 320;
constexpr double kHeight = 240;

Scene make_scene() {
  Scene scene(note_text_width());
  scene.set_viewport(kWidth, kHeight);
  return scene;
}

// A wisp armed at the centre of pixel (160, 120), fully faded in.
Scene settled_wisp() {
  Scene scene = make_scene();
  scene.apply_wisp(Json{{"x", 160.5 / kWidth}, {"y", 120.5 / kHeight}, {"a", 1}});
  scene.start_loop(0);
  for (Millis T = 0; T <= 2000; T += 16) scene.advance(T);
  return scene;
}

bool is_accent(Rgba p) { return p.a > 20 && p.r * 255 / p.a > 180 && p.r > 2 * p.g && p.r > 2 * p.b; }

TEST(OverlayPainter, WispPartsAtTheirRadii) {
  const Scene scene = settled_wisp();
  const QImage image = render(scene, 2000);
  const int cx = 160;
  const int cy = 120;
  // The centre dot: accent, opaque.
  const Rgba centre = pixel(image, cx, cy);
  EXPECT_EQ(centre.r, 226);
  EXPECT_EQ(centre.g, 52);
  EXPECT_EQ(centre.b, 43);
  EXPECT_EQ(centre.a, 255);
  // Between dot and ring only the glow: 0.42 fading linearly to 0 at 21 px.
  for (const int d : {4, 10, 15}) {
    const Rgba glow = pixel(image, cx, cy + (d == 4 ? -4 : d));
    const double want = 0.42 * (1 - d / 21.0) * 255;
    EXPECT_NEAR(glow.a, want, 6) << d;
    EXPECT_TRUE(is_accent(glow)) << d;
  }
  EXPECT_EQ(pixel(image, cx + 23, cy).a, 0);
  // The ring: accent over white, opaque enough to hide the glow.
  const Rgba ring = pixel(image, cx + 7, cy);
  EXPECT_TRUE(is_accent(ring));
  EXPECT_GT(ring.a, 245);
  // The white ring shows outside the accent one: at 7.9 px white dominates.
  const Rgba rim = pixel(image, cx, cy - 8);
  EXPECT_GT(rim.g, 60);
}

TEST(OverlayPainter, PulseRingsAtTheirRadii) {
  struct Case {
    bool double_ring;
    std::vector<double> accent_radii;
  };
  // At progress 0.5: growth 0.875, accent rings at 6 + 0.875·46·c, the white
  // ring 2.5 px outside the outer one, alphas 0.85·0.25 and 0.5·0.25.
  const Case cases[] = {{false, {46.25}}, {true, {6 + 0.875 * 46 * 0.58, 46.25}}};
  for (const auto& c : cases) {
    Scene scene = make_scene();
    scene.apply_pulse(Json{{"x", 100.5 / kWidth}, {"y", 120.5 / kHeight}, {"b", c.double_ring ? 2 : 0}}, 1000);
    const QImage image = render(scene, 1000 + 310);
    for (const double r : c.accent_radii) {
      const Rgba p = pixel(image, static_cast<int>(100 + std::round(r)), 120);
      EXPECT_TRUE(is_accent(p)) << r;
      EXPECT_NEAR(p.a, 0.2125 * 255, 12) << r;
    }
    const Rgba white = pixel(image, 100, static_cast<int>(120 - std::round(46.25 + 2.5)));
    EXPECT_NEAR(white.a, 0.125 * 255, 10);
    EXPECT_NEAR(white.r, white.b, 3);
    // Nothing inside the innermost ring, nothing outside the white one.
    EXPECT_EQ(pixel(image, 100 + 3, 120).a, 0);
    EXPECT_EQ(pixel(image, 100 + 52, 120).a, 0);
    int accent_runs = 0;
    bool inside = false;
    for (int x = 100; x < 160; ++x) {
      const bool accent = is_accent(pixel(image, x, 120));
      if (accent && !inside) ++accent_runs;
      inside = accent;
    }
    EXPECT_EQ(accent_runs, static_cast<int>(c.accent_radii.size()));
  }
}

struct NoteFixture {
  Scene scene = make_scene();
  Box box;

  explicit NoteFixture(const std::string& text, int end = 0) {
    scene.apply_text(Json{{"m", "n"}, {"x", 0.1}, {"y", 0.1}, {"s", text}, {"end", end}, {"keep", 0}}, 1000);
    box = note_box(scene.notes()[0].line_widths, scene.notes()[0].at, kWidth, kHeight);
  }
};

TEST(OverlayPainter, NoteBoxBarCaretAndText) {
  NoteFixture note("hello");
  const double width = note.scene.notes()[0].line_widths[0];
  EXPECT_NEAR(width, 45, 1);  // five characters of a 15 px monospace face
  const int X = static_cast<int>(note.box.x);
  const int Y = static_cast<int>(note.box.y);
  EXPECT_EQ(X, 32 + 18);
  EXPECT_EQ(Y, 24 + 18);

  const QImage on = render(note.scene, 1000);  // caret on: floor(1000 / 500) is even
  // The fill: rgb 19 at 0.93, premultiplied.
  const Rgba fill = pixel(on, X + 40, Y + 40);
  EXPECT_NEAR(fill.a, 237, 1);
  EXPECT_NEAR(fill.r, 18, 1);
  // The bar, two pixels wide at the left edge, accent at 0.9 over the fill.
  const Rgba bar = pixel(on, X, Y + 22);
  EXPECT_TRUE(is_accent(bar));
  EXPECT_GE(bar.a, 252);
  EXPECT_FALSE(is_accent(pixel(on, X + 3, Y + 22)));
  // The caret right after the text (over its last pixels when the line is
  // the widest: it may reach no further than W - 32), accent at full
  // strength; the pixel that lies wholly inside it.
  const int caret_x = static_cast<int>(std::ceil(X + 18 + std::min(width, note.box.w - 32) + 1));
  const Rgba caret = pixel(on, caret_x, Y + 20);
  EXPECT_EQ(caret.a, 255) << "text width " << width;
  EXPECT_EQ(caret.r, 226);
  EXPECT_EQ(caret.g, 52);

  const QImage off = render(note.scene, 1500);
  EXPECT_FALSE(is_accent(pixel(off, caret_x, Y + 20)));

  // White ink within the first line, starting where the text starts.
  int left = 1000;
  int top = 1000;
  for (int y = Y + 4; y < Y + 40; ++y) {
    for (int x = X + 4; x < caret_x - 2; ++x) {
      if (pixel(on, x, y).g > 100) {
        left = std::min(left, x);
        top = std::min(top, y);
      }
    }
  }
  EXPECT_NEAR(left, X + 18, 2);
  EXPECT_NEAR(top, Y + 12 + 2, 2);  // the top of 'h' sits a little below the em box's top
}

TEST(OverlayPainter, ALineTooWideIsSqueezedIntoTheBox) {
  NoteFixture note(std::string(60, 'M'), 1);  // 540 px of text in a 320 px viewport
  const QImage image = render(note.scene, 1000);
  EXPECT_EQ(note.box.w, kWidth - 24);
  int right = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (pixel(image, x, y).g > 100) right = std::max(right, x);
    }
  }
  // The text ends 12 px inside the box's right edge, not beyond it.
  EXPECT_NEAR(right, note.box.x + note.box.w - 12, 2);
}

TEST(OverlayPainter, DensityTwoDrawsTheSameMarksAtTwiceThePixels) {
  const Scene scene = settled_wisp();
  const QImage one = render(scene, 2000, 1);
  const QImage two = render(scene, 2000, 2);
  ASSERT_EQ(two.width(), 640);
  const Rgba centre = pixel(two, 321, 241);
  EXPECT_EQ(centre.a, 255);
  EXPECT_EQ(centre.r, 226);
  for (const int d : {10, 15}) {
    EXPECT_NEAR(pixel(two, 321, 241 + 2 * d).a, pixel(one, 160, 120 + d).a, 6) << d;
  }
  EXPECT_EQ(pixel(two, 321 + 2 * 23, 241).a, 0);
}

}  // namespace
}  // namespace vantelo::overlay
