// Several hosts' marks rendered into images: each in its slot's colour, each
// wisp named while more than one is in view, notes named above their text,
// and names drawn as the characters they are.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "overlay/constants.h"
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

Json sender(const std::string& id, int slot, const std::string& name) {
  Json from{{"id", id}, {"slot", slot}};
  if (!name.empty()) from["name"] = name;
  return from;
}

// A wisp armed at the centre of pixel (x, y), optionally from a sender.
void add_wisp(Scene& scene, int x, int y, const Json& from) {
  Json payload{{"x", (x + 0.5) / kWidth}, {"y", (y + 0.5) / kHeight}, {"a", 1}};
  if (!from.is_null()) payload["from"] = from;
  scene.apply_wisp(payload);
}

void settle(Scene& scene) {
  scene.start_loop(0);
  for (Millis T = 0; T <= 2000; T += 16) scene.advance(T);
}

// Premultiplied pixel of an opaque colour.
bool is_colour(Rgba p, Rgb want, int tolerance = 2) {
  return p.a == 255 && std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance;
}

// Pixels in the box whose colour is nearly white: the label's ink.
int white_ink(const QImage& image, const Box& box) {
  int count = 0;
  for (int y = int(box.y); y < int(box.y + box.h); ++y)
    for (int x = int(box.x); x < int(box.x + box.w); ++x)
      if (const Rgba p = pixel(image, x, y); p.a > 200 && p.r > 200 && p.g > 200 && p.b > 200) ++count;
  return count;
}

// The rightmost column with white ink in the box, or -1.
int ink_right(const QImage& image, const Box& box) {
  int right = -1;
  for (int y = int(box.y); y < int(box.y + box.h); ++y)
    for (int x = int(box.x); x < int(box.x + box.w); ++x)
      if (const Rgba p = pixel(image, x, y); p.a > 200 && p.r > 180 && p.g > 180) right = std::max(right, x);
  return right;
}

TEST(OverlaySendersPainter, ThreeWispsInTheirColoursEachNamedBesideIt) {
  Scene scene = make_scene();
  add_wisp(scene, 60, 60, Json());  // the host's own echo: slot 0, no name
  add_wisp(scene, 160, 60, sender("p2", 1, "Ana"));
  add_wisp(scene, 300, 220, sender("p3", 2, "Bo"));  // near the corner
  settle(scene);
  const Picture picture = picture_of(scene, 2000);
  const QImage image = render(scene, 2000);

  ASSERT_EQ(picture.labels.size(), 3u);
  const struct {
    int x, y, slot;
    const char* name;
    bool flipped;  // turned left and up, away from the viewport's edges
  } expected[] = {{60, 60, 0, "host", false}, {160, 60, 1, "Ana", false}, {300, 220, 2, "Bo", true}};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& e = expected[k];
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(is_colour(pixel(image, e.x, e.y), kSlotColours[e.slot]));
    const LabelMark& label = picture.labels[k];
    EXPECT_EQ(*label.text, e.name);
    const Box& box = label.box;
    if (e.flipped) {
      EXPECT_NEAR(box.x + box.w, e.x + 0.5 - kLabelOffset, 1e-9);
      EXPECT_NEAR(box.y + box.h, e.y + 0.5 - kLabelOffset, 1e-9);
    } else {
      EXPECT_NEAR(box.x, e.x + 0.5 + kLabelOffset, 1e-9);
      EXPECT_NEAR(box.y, e.y + 0.5 + kLabelOffset, 1e-9);
    }
    EXPECT_GE(box.x, 0);
    EXPECT_LE(box.x + box.w, kWidth);
    EXPECT_LE(box.y + box.h, kHeight);
    // The pill in the sender's colour at 0.9, near its left end and away
    // from the text; white text on it.
    const Rgba fill = pixel(image, int(box.x + box.h / 2), int(box.y + 1.5));
    EXPECT_NEAR(fill.a, 0.9 * 255, 2);
    EXPECT_NEAR(fill.r, kSlotColours[e.slot].r * 0.9, 3);
    EXPECT_NEAR(fill.b, kSlotColours[e.slot].b * 0.9, 3);
    EXPECT_GT(white_ink(image, box), 8);
  }
}

TEST(OverlaySendersPainter, OneWispInViewHasNoLabel) {
  Scene scene = make_scene();
  add_wisp(scene, 160, 120, sender("p2", 1, "Ana"));
  add_wisp(scene, 60, 60, sender("p3", 2, "Bo"));
  // Bo disarms and fades out altogether; Ana alone is left in view.
  scene.apply_wisp(Json{{"x", 0.2}, {"y", 0.25}, {"a", 0}, {"from", sender("p3", 2, "Bo")}});
  settle(scene);
  const Picture picture = picture_of(scene, 2000);
  ASSERT_EQ(picture.wisps.size(), 1u);
  EXPECT_TRUE(picture.labels.empty());
  const QImage image = render(scene, 2000);
  EXPECT_TRUE(is_colour(pixel(image, 160, 120), kSlotColours[1]));
  const Box where_a_label_would_be{160 + kLabelOffset, 120 + kLabelOffset, 40, kLabelHeight};
  EXPECT_EQ(white_ink(image, where_a_label_would_be), 0);
}

// One host in the room, with or without `from` at slot 0 and no name: the
// same pixels as ever.
TEST(OverlaySendersPainter, OneHostWithASenderLooksAsWithout) {
  const auto draw = [](const Json& from) {
    Scene scene = make_scene();
    add_wisp(scene, 100, 100, from);
    Json pulse{{"x", 0.5}, {"y", 0.5}, {"b", 2}};
    Json note{{"m", "n"}, {"x", 0.1}, {"y", 0.6}, {"s", "hello"}, {"end", 0}, {"keep", 0}};
    if (!from.is_null()) pulse["from"] = note["from"] = from;
    scene.apply_pulse(pulse, 1900);
    scene.apply_text(note, 1900);
    settle(scene);
    return render(scene, 2000);
  };
  EXPECT_EQ(draw(Json()), draw(sender("p2", 0, "")));
}

TEST(OverlaySendersPainter, ANamedNoteShowsItsSenderAboveTheTextInItsColour) {
  Scene plain = make_scene();
  Scene named = make_scene();
  const Json note{{"m", "n"}, {"x", 0.1}, {"y", 0.1}, {"s", "hi"}, {"end", 1}, {"keep", 1}};
  plain.apply_text(note, 1000);
  Json from_ana = note;
  from_ana["from"] = sender("p2", 1, "Ana");
  named.apply_text(from_ana, 1000);
  const NoteMark before = picture_of(plain, 1000).notes.at(0);
  const NoteMark after = picture_of(named, 1000).notes.at(0);
  EXPECT_FALSE(before.name.text);
  ASSERT_TRUE(after.name.text);
  EXPECT_EQ(after.box.h, before.box.h + kNoteNameHeight);
  EXPECT_EQ(after.lines[0].origin.y, before.lines[0].origin.y + kNoteNameHeight);

  const QImage image = render(named, 1000);
  const Box& box = after.box;
  // The bar in the sender's colour.
  const Rgba bar = pixel(image, int(box.x), int(box.y + box.h / 2));
  EXPECT_GT(bar.b, bar.r) << "blue, slot 1";
  // The name's ink in the sender's colour, between the box's top and the text.
  int name_ink = 0;
  for (int y = int(box.y); y < int(after.lines[0].origin.y); ++y)
    for (int x = int(box.x + 10); x < int(box.x + box.w); ++x)
      if (const Rgba p = pixel(image, x, y); p.b > p.r + 60 && p.b > 120) ++name_ink;
  EXPECT_GT(name_ink, 10);
}

// Names are text, never markup, and a long one is cut to fit.
TEST(OverlaySendersPainter, NamesAreDrawnAsTheirCharactersAndElided) {
  const auto label_of = [](const std::string& name) {
    Scene scene = make_scene();
    add_wisp(scene, 40, 40, sender("p2", 1, name));
    add_wisp(scene, 200, 200, sender("p3", 2, "x"));
    settle(scene);
    const Picture picture = picture_of(scene, 2000);
    const Box box = picture.labels.at(0).box;
    return std::make_pair(box, ink_right(render(scene, 2000), box));
  };
  // As wide as ten plain characters: the tags are drawn, not obeyed.
  const auto [markup_box, markup_right] = label_of("<b>Ana</b>");
  const auto [plain_box, plain_right] = label_of("xxxxxxxxxx");
  EXPECT_EQ(markup_box.w, plain_box.w);
  EXPECT_NEAR(markup_right, plain_right, 3);
  const auto [short_box, short_right] = label_of("Ana");
  EXPECT_GT(markup_right, short_right + 30);

  const auto [long_box, long_right] = label_of(std::string(32, 'W'));
  EXPECT_EQ(long_box.w, kLabelMaxTextWidth + 2 * kLabelPadX);
  EXPECT_GT(long_right, long_box.x + long_box.w / 2);
  EXPECT_LE(long_right, long_box.x + long_box.w - kLabelPadX + 1);
}

}  // namespace
}  // namespace vantelo::overlay
