// The native renderer against pictures of the overlay page it replaces:
// every scene of fixtures/scenes.json was rendered by the page's own modules
// in Chromium (make_fixtures.js); here the same events at the same times go
// through Scene and paint_scene, into an image of the same size and density.
//
// Tolerance. Two engines antialias edges and rasterise glyphs differently;
// the shapes, places, colours and alphas must not differ. So:
//  - outside the text, both images are blurred over 3×3 device pixels and a
//    pixel differs when any premultiplied channel differs by more than 16 of
//    255; at most 1% of the painted pixels may differ (antialiased edges
//    differ by a few levels, and blurring spreads them below the limit);
//  - the pixels at the middle of each solid mark (the wisp's dot, a note's
//    fill, bar and caret) match within 3 of 255 per channel;
//  - text is compared by the bounding box of its ink, within 2 logical px
//    per edge, never glyph by glyph.
// Each scene also checks that the comparison is sharp enough: the expected
// picture moved by 3 px either way, with every alpha 0.1 lower, or blank,
// must fail it.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "overlay/picture.h"
#include "render.h"

namespace vantelo::overlay {
namespace {

using testing::pixel;
using testing::Rgba;

constexpr int kBlurredLevels = 16;
constexpr double kDifferingShare = 0.01;
constexpr int kSolidLevels = 3;
constexpr double kInkSlack = 2;  // logical px

const std::string kFixtures = VANTELO_OVERLAY_FIXTURES;

Json load_table() {
  std::ifstream in(kFixtures + "/scenes.json");
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// The frame times of a scene: from, from + every, ..., and `to` itself.
std::vector<Millis> frame_times(const Json& frames) {
  std::vector<Millis> times;
  const double to = frames["to"];
  for (double T = frames["from"]; T <= to; T += frames["every"].get<double>()) times.push_back(T);
  if (times.empty() || times.back() != to) times.push_back(to);
  return times;
}

struct Replayed {
  Scene scene{note_text_width()};
  // The scene as the last frame that ran left it: the page draws in its
  // frames only, so an event after that frame is not in its picture.
  std::optional<Scene> drawn;
  Millis last_frame = 0;
};

// Events first at equal times, then the frame, as make_fixtures.js does.
void replay(const Json& table, const Json& description, Replayed& out) {
  Scene& scene = out.scene;
  scene.set_viewport(table["width"], table["height"]);
  struct Step {
    Millis at;
    int order;
    std::function<void()> run;
  };
  std::vector<Step> steps;
  for (const Json& event : description["events"]) {
    const Millis at = event["at"];
    steps.push_back({at, 0, [&scene, &event, at] {
                       const std::string kind = event["event"];
                       const Json& payload = event["payload"];
                       bool start = false;
                       if (kind == "wisp") start = scene.apply_wisp(payload);
                       if (kind == "pulse") start = scene.apply_pulse(payload, at);
                       if (kind == "text") start = scene.apply_text(payload, at);
                       if (kind == "clear-marks") start = scene.apply_clear_marks();
                       if (start) scene.start_loop(at);
                     }});
  }
  for (const Millis T : frame_times(description["frames"])) {
    steps.push_back({T, 1, [&out, &scene, T] {
                       if (!scene.running()) return;
                       scene.advance(T);
                       out.drawn = scene;
                       out.last_frame = T;
                     }});
  }
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Step& a, const Step& b) { return a.at < b.at || (a.at == b.at && a.order < b.order); });
  for (const Step& step : steps) step.run();
}

// Device-pixel rectangles where glyphs are drawn, one per note line.
struct TextArea {
  int left, top, right, bottom;  // inclusive
};

std::vector<TextArea> text_areas(const Picture& picture, double density) {
  std::vector<TextArea> areas;
  for (const NoteMark& note : picture.notes) {
    for (const NoteLine& line : note.lines) {
      const double right = line.origin.x + std::min(line.width, line.max_width);
      areas.push_back({static_cast<int>(std::floor((line.origin.x - 3) * density)),
                       static_cast<int>(std::floor((line.origin.y - 3) * density)),
                       static_cast<int>(std::ceil((right + 1) * density)) - 1,
                       static_cast<int>(std::ceil((line.origin.y + kNoteLineHeight) * density)) - 1});
    }
  }
  return areas;
}

// One premultiplied channel, blurred over 3×3 pixels (edges clamped).
std::vector<int> blurred(const QImage& image, int shift) {
  const int w = image.width();
  const int h = image.height();
  std::vector<int> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int sx = std::clamp(x + dx, 0, w - 1);
          const int sy = std::clamp(y + dy, 0, h - 1);
          sum += (reinterpret_cast<const QRgb*>(image.constScanLine(sy))[sx] >> shift) & 0xff;
        }
      }
      out[static_cast<std::size_t>(y) * w + x] = (sum + 4) / 9;
    }
  }
  return out;
}

struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool any() const { return right >= 0; }
};

// White text over the dark fill: bright pixels of the area.
Ink ink_in(const QImage& image, const TextArea& area) {
  Ink ink;
  for (int y = std::max(0, area.top); y <= std::min(image.height() - 1, area.bottom); ++y) {
    for (int x = std::max(0, area.left); x <= std::min(image.width() - 1, area.right); ++x) {
      const Rgba p = pixel(image, x, y);
      if (p.g > 60 && p.g > p.r - 20) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  }
  return ink;
}

struct Sample {
  const char* what;
  int x, y;
};

// Device pixels fully inside a solid part of a mark.
std::vector<Sample> solid_samples(const Picture& picture, double d) {
  std::vector<Sample> samples;
  if (picture.wisp) {
    samples.push_back({"wisp dot", static_cast<int>(std::floor(picture.wisp->at.x * d)),
                       static_cast<int>(std::floor(picture.wisp->at.y * d))});
  }
  for (const NoteMark& note : picture.notes) {
    const Box& b = note.box;
    samples.push_back({"note fill", static_cast<int>(std::floor((b.x + b.w - 6) * d)),
                       static_cast<int>(std::floor((b.y + b.h - 6) * d))});
    samples.push_back(
        {"note bar", static_cast<int>(std::ceil(b.x * d)), static_cast<int>(std::floor((b.y + b.h / 2) * d))});
    if (note.caret) {
      samples.push_back({"caret", static_cast<int>(std::ceil(note.caret->x * d)),
                         static_cast<int>(std::floor((note.caret->y + 8) * d))});
    }
  }
  return samples;
}

// Why `actual` does not pass for `expected`; empty when it does.
std::vector<std::string> differences(const QImage& actual, const QImage& expected, const Picture& picture,
                                     double density) {
  std::vector<std::string> found;
  if (actual.size() != expected.size()) return {"sizes differ"};
  const int w = actual.width();
  const int h = actual.height();

  const auto areas = text_areas(picture, density);
  std::vector<bool> masked(static_cast<std::size_t>(w) * h, false);
  for (const TextArea& area : areas) {
    // One pixel more on each side: the blur reaches that far.
    for (int y = std::max(0, area.top - 1); y <= std::min(h - 1, area.bottom + 1); ++y) {
      for (int x = std::max(0, area.left - 1); x <= std::min(w - 1, area.right + 1); ++x) {
        masked[static_cast<std::size_t>(y) * w + x] = true;
      }
    }
  }

  int painted = 0;
  int differing = 0;
  int worst = 0;
  std::vector<std::vector<int>> a, e;
  for (const int shift : {0, 8, 16, 24}) {
    a.push_back(blurred(actual, shift));
    e.push_back(blurred(expected, shift));
  }
  for (int i = 0; i < w * h; ++i) {
    if (masked[static_cast<std::size_t>(i)]) continue;
    const bool any = a[3][static_cast<std::size_t>(i)] > 0 || e[3][static_cast<std::size_t>(i)] > 0;
    if (!any) continue;
    ++painted;
    int most = 0;
    for (int c = 0; c < 4; ++c) {
      most = std::max(most, std::abs(a[c][static_cast<std::size_t>(i)] - e[c][static_cast<std::size_t>(i)]));
    }
    worst = std::max(worst, most);
    if (most > kBlurredLevels) ++differing;
  }
  if (differing > kDifferingShare * painted) {
    found.push_back(std::to_string(differing) + " of " + std::to_string(painted) +
                    " painted pixels differ after blurring (worst by " + std::to_string(worst) + ")");
  }

  for (const Sample& s : solid_samples(picture, density)) {
    const Rgba p = pixel(actual, s.x, s.y);
    const Rgba q = pixel(expected, s.x, s.y);
    const int most = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
    if (most > kSolidLevels) {
      found.push_back(std::string(s.what) + " at " + std::to_string(s.x) + "," + std::to_string(s.y) + " is " +
                      std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
                      std::to_string(p.a) + ", the page's " + std::to_string(q.r) + "," + std::to_string(q.g) + "," +
                      std::to_string(q.b) + "," + std::to_string(q.a));
    }
  }

  const int slack = static_cast<int>(std::ceil(kInkSlack * density));
  for (const TextArea& area : areas) {
    const Ink mine = ink_in(actual, area);
    const Ink page = ink_in(expected, area);
    if (mine.any() != page.any() || std::abs(mine.left - page.left) > slack || std::abs(mine.top - page.top) > slack ||
        std::abs(mine.right - page.right) > slack || std::abs(mine.bottom - page.bottom) > slack) {
      found.push_back("text ink " + std::to_string(mine.left) + "," + std::to_string(mine.top) + " to " +
                      std::to_string(mine.right) + "," + std::to_string(mine.bottom) + ", the page's " +
                      std::to_string(page.left) + "," + std::to_string(page.top) + " to " + std::to_string(page.right) +
                      "," + std::to_string(page.bottom));
    }
  }
  return found;
}

QImage shifted(const QImage& image, int dx, int dy) {
  QImage out(image.size(), image.format());
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(dx, dy, image);
  return out;
}

QImage fainter(const QImage& image, double by) {
  QImage out = image;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const int a = qAlpha(line[x]);
      if (a == 0) continue;
      const double keep = std::max(0.0, a - by * 255) / a;
      line[x] = qRgba(qRound(qRed(line[x]) * keep), qRound(qGreen(line[x]) * keep), qRound(qBlue(line[x]) * keep),
                      qRound(a * keep));
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += "\n  " + line;
  return out;
}

std::vector<std::string> scene_names() {
  std::vector<std::string> names;
  const Json table = load_table();
  for (const Json& description : table["scenes"]) names.push_back(description["name"]);
  return names;
}

class OverlayEquivalence : public ::testing::TestWithParam<std::string> {};

TEST_P(OverlayEquivalence, PaintsAsThePageDid) {
  const Json table = load_table();
  const auto& scenes = table["scenes"];
  const auto description =
      std::find_if(scenes.begin(), scenes.end(), [](const Json& s) { return s["name"] == GetParam(); });
  ASSERT_NE(description, scenes.end());
  const std::string name = GetParam();
  const double density = (*description)["density"];
  Replayed replayed;
  replay(table, *description, replayed);
  ASSERT_TRUE(replayed.drawn) << "no frame ran";
  const Scene& scene = *replayed.drawn;
  const Millis T = replayed.last_frame;

  const QImage actual = testing::render(scene, T, density);
  const QImage expected = QImage(QString::fromStdString(kFixtures + "/" + name + ".png"))
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_FALSE(expected.isNull()) << name << ".png is missing";
  const Picture picture = picture_of(scene, T);

  const auto found = differences(actual, expected, picture, density);
  EXPECT_TRUE(found.empty()) << joined(found);
  if (!found.empty()) actual.save(QString::fromStdString("/tmp/rq/" + name + ".png"));

  if (picture.pulses.empty() && picture.notes.empty() && picture.trail.empty() && !picture.wisp) return;
  const int step = static_cast<int>(std::lround(3 * density));
  QImage nothing(expected.size(), expected.format());
  nothing.fill(Qt::transparent);
  const std::pair<const char*, QImage> wrongs[] = {
      {"moved 3 px right", shifted(expected, step, 0)},
      {"moved 3 px down", shifted(expected, 0, step)},
      {"every alpha 0.1 lower", fainter(expected, 0.1)},
      {"blank", nothing},
  };
  for (const auto& [what, wrong] : wrongs) {
    EXPECT_FALSE(differences(actual, wrong, picture, density).empty()) << "passes against the page's picture " << what;
  }
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, OverlayEquivalence, ::testing::ValuesIn(scene_names()), test_name);

}  // namespace
}  // namespace vantelo::overlay
