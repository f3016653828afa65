// The native renderer against pictures of the overlay page it replaces:
// every scene of fixtures/scenes.json was rendered by the page's own modules
// in Chromium (make_fixtures.js); here the same events at the same times go
// through Scene and paint_scene, into an image of the same size and density.
//
// Tolerance. Two engines antialias edges and rasterise glyphs differently
// (the page's rounded corners, for one, cover a little less than a true
// circle); the shapes, places, colours and alphas must not differ. So, over
// the whole picture and again over the pixels of each mark (the mark drawn
// alone), so that one small mark cannot hide among many:
//  - both images are blurred over 3×3 device pixels, and at most 1% of the
//    painted pixels may differ by more than 16 of 255 in any premultiplied
//    channel (edges differ by a few levels; the worst seen is 18, on 0.5% of
//    a small note's pixels);
//  - the alphas summed over those pixels, which antialiasing leaves alone,
//    agree within 5%, and one level per pixel for marks so faint that the
//    rounding of their alpha is all there is;
//  - the pixels at the middle of each solid mark (the wisp's dot, a note's
//    fill, bar and caret) match within 3 of 255 per channel;
//  - text is compared by the bounding box of its ink, within 2 logical px
//    per edge, never glyph by glyph.
// Each scene also checks that this is sharp enough: a blank picture, and
// the native picture with one mark moved 3 px or 0.1 off in alpha (for a
// sample of the marks drawn at an alpha of 0.2 or more), must fail it.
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
constexpr double kMassShare = 0.05;
constexpr double kMassFloor = 1;  // per painted pixel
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

// One premultiplied channel, blurred over 3×3 pixels (edges clamped): a
// sum along rows, then along columns.
std::vector<int> blurred(const QImage& image, int shift) {
  const int w = image.width();
  const int h = image.height();
  std::vector<int> rows(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      rows[static_cast<std::size_t>(y) * w + x] = static_cast<int>((line[std::max(0, x - 1)] >> shift) & 0xff) +
                                                  static_cast<int>((line[x] >> shift) & 0xff) +
                                                  static_cast<int>((line[std::min(w - 1, x + 1)] >> shift) & 0xff);
    }
  }
  std::vector<int> out(rows.size());
  for (int y = 0; y < h; ++y) {
    const std::size_t above = static_cast<std::size_t>(std::max(0, y - 1)) * w;
    const std::size_t here = static_cast<std::size_t>(y) * w;
    const std::size_t below = static_cast<std::size_t>(std::min(h - 1, y + 1)) * w;
    for (int x = 0; x < w; ++x) out[here + x] = (rows[above + x] + rows[here + x] + rows[below + x] + 4) / 9;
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
  for (const WispMark& wisp : picture.wisps) {
    samples.push_back(
        {"wisp dot", static_cast<int>(std::floor(wisp.at.x * d)), static_cast<int>(std::floor(wisp.at.y * d))});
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

// Mark `index` of the picture, counted in drawing order, moved or made
// fainter or stronger: what a fault in the renderer would do to it.
std::size_t mark_count(const Picture& p) { return p.pulses.size() + p.notes.size() + p.trail.size() + p.wisps.size(); }

void move_mark(Picture& p, std::size_t index, double dx, double dy) {
  const auto move = [&](Point& at) {
    at.x += dx;
    at.y += dy;
  };
  if (index < p.pulses.size()) return move(p.pulses[index].at);
  index -= p.pulses.size();
  if (index < p.notes.size()) {
    NoteMark& note = p.notes[index];
    note.box.x += dx;
    note.box.y += dy;
    for (NoteLine& line : note.lines) move(line.origin);
    if (note.caret) {
      note.caret->x += dx;
      note.caret->y += dy;
    }
    return;
  }
  index -= p.notes.size();
  if (index < p.trail.size()) {
    move(p.trail[index].from);
    return move(p.trail[index].to);
  }
  move(p.wisps[index - p.trail.size()].at);
}

// Off by 0.1: lower where there is room, higher where there is not.
void off_by_a_tenth(int& alpha) { alpha += alpha >= 500 ? -100 : 100; }

void misjudge_alpha(Picture& p, std::size_t index) {
  if (index < p.pulses.size()) {
    for (Ring& ring : p.pulses[index].rings) off_by_a_tenth(ring.alpha);
    return;
  }
  index -= p.pulses.size();
  if (index < p.notes.size()) {
    NoteMark& note = p.notes[index];
    for (int* alpha : {&note.fill_alpha, &note.bar_alpha, &note.text_alpha, &note.caret_alpha}) off_by_a_tenth(*alpha);
    return;
  }
  index -= p.notes.size();
  if (index < p.trail.size()) return off_by_a_tenth(p.trail[index].alpha);
  WispMark& wisp = p.wisps[index - p.trail.size()];
  for (int* alpha : {&wisp.glow_alpha, &wisp.white_alpha, &wisp.accent_alpha, &wisp.dot_alpha}) {
    off_by_a_tenth(*alpha);
  }
}

int strongest_alpha(const Picture& p, std::size_t index) {
  if (index < p.pulses.size()) return p.pulses[index].rings.front().alpha;
  index -= p.pulses.size();
  if (index < p.notes.size()) return p.notes[index].caret_alpha;
  index -= p.notes.size();
  if (index < p.trail.size()) return p.trail[index].alpha;
  return p.wisps[index - p.trail.size()].dot_alpha;
}

bool under_the_wisp(const Picture& p, std::size_t index) {
  const std::size_t first_segment = p.pulses.size() + p.notes.size();
  if (p.wisps.size() != 1 || index < first_segment || index >= first_segment + p.trail.size()) return false;
  const Segment& segment = p.trail[index - first_segment];
  const auto near = [&](Point at) {
    return std::hypot(at.x - p.wisps[0].at.x, at.y - p.wisps[0].at.y) <= kRingRadius + kWhiteRingWidth / 2;
  };
  return near(segment.from) && near(segment.to);
}

QImage render_picture(const Picture& picture, QSize size, double density) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(density);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint_picture(painter, picture);
  return image;
}

// The pixels one mark paints when drawn alone, or the whole picture.
struct Footprint {
  std::string what;
  std::vector<std::size_t> pixels;
};

Picture only_mark(const Picture& p, std::size_t index) {
  Picture one;
  if (index < p.pulses.size()) {
    one.pulses.push_back(p.pulses[index]);
    return one;
  }
  index -= p.pulses.size();
  if (index < p.notes.size()) {
    one.notes.push_back(p.notes[index]);
    return one;
  }
  index -= p.notes.size();
  if (index < p.trail.size()) {
    one.trail.push_back(p.trail[index]);
    return one;
  }
  one.wisps.push_back(p.wisps[index - p.trail.size()]);
  return one;
}

const char* kind_of(const Picture& p, std::size_t index) {
  if (index < p.pulses.size()) return "pulse";
  if (index < p.pulses.size() + p.notes.size()) return "note";
  if (index < p.pulses.size() + p.notes.size() + p.trail.size()) return "trail segment";
  return "wisp";
}

std::vector<Footprint> footprints(const Picture& picture, QSize size, double density) {
  std::vector<Footprint> out{{"picture", {}}};
  for (std::size_t i = 0; i < static_cast<std::size_t>(size.width()) * size.height(); ++i) out[0].pixels.push_back(i);
  for (std::size_t index = 0; index < mark_count(picture); ++index) {
    const QImage alone = render_picture(only_mark(picture, index), size, density);
    Footprint footprint{std::string(kind_of(picture, index)) + " " + std::to_string(index), {}};
    for (int y = 0; y < alone.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
      for (int x = 0; x < alone.width(); ++x) {
        if (qAlpha(line[x]) > 0) footprint.pixels.push_back(static_cast<std::size_t>(y) * alone.width() + x);
      }
    }
    out.push_back(std::move(footprint));
  }
  return out;
}

// The page's picture of a scene, with what every comparison needs of it
// worked out once.
struct Reference {
  QImage image;
  Picture picture;  // the native picture of the same moment: where the marks are
  double density = 1;
  std::vector<std::vector<int>> blurred;  // per channel
  std::vector<TextArea> areas;
  std::vector<Footprint> footprints;
};

Reference reference_of(QImage image, Picture picture, double density) {
  Reference r{std::move(image), std::move(picture), density, {}, {}, {}};
  for (const int shift : {0, 8, 16, 24}) r.blurred.push_back(blurred(r.image, shift));
  r.areas = text_areas(r.picture, density);
  r.footprints = footprints(r.picture, r.image.size(), density);
  return r;
}

// Per pixel, the largest difference of a premultiplied channel after
// blurring both images (-1 where neither is painted), and the alpha of each;
// text areas count as unpainted.
struct Comparison {
  int w = 0, h = 0;
  std::vector<int> diff, alpha_actual, alpha_expected;
};

Comparison compare(const QImage& actual, const Reference& reference) {
  const QImage& expected = reference.image;
  Comparison c{actual.width(), actual.height(), {}, {}, {}};
  const std::size_t n = static_cast<std::size_t>(c.w) * c.h;
  c.diff.assign(n, 0);
  std::vector<std::vector<int>> a;
  for (const int shift : {0, 8, 16, 24}) a.push_back(blurred(actual, shift));
  const auto& e = reference.blurred;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[3][i] == 0 && e[3][i] == 0) {
      c.diff[i] = -1;
      continue;
    }
    for (int k = 0; k < 4; ++k) c.diff[i] = std::max(c.diff[i], std::abs(a[k][i] - e[k][i]));
  }
  for (const QImage* image : {&actual, &expected}) {
    auto& alpha = image == &actual ? c.alpha_actual : c.alpha_expected;
    alpha.resize(n);
    for (int y = 0; y < c.h; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image->constScanLine(y));
      for (int x = 0; x < c.w; ++x) alpha[static_cast<std::size_t>(y) * c.w + x] = qAlpha(line[x]);
    }
  }
  for (const TextArea& area : reference.areas) {
    // One pixel more on each side: the blur reaches that far.
    for (int y = std::max(0, area.top - 1); y <= std::min(c.h - 1, area.bottom + 1); ++y) {
      for (int x = std::max(0, area.left - 1); x <= std::min(c.w - 1, area.right + 1); ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * c.w + x;
        c.diff[i] = -1;
        c.alpha_actual[i] = c.alpha_expected[i] = 0;
      }
    }
  }
  return c;
}

struct Tally {
  int painted = 0;
  int differing = 0;
  int worst = 0;
  long long mass_actual = 0;  // the sum of alphas: coverage, whatever the antialiasing
  long long mass_expected = 0;
};

Tally tally(const Comparison& c, const Footprint& footprint) {
  Tally t;
  for (const std::size_t i : footprint.pixels) {
    t.mass_actual += c.alpha_actual[i];
    t.mass_expected += c.alpha_expected[i];
    const int d = c.diff[i];
    if (d < 0) continue;
    ++t.painted;
    t.worst = std::max(t.worst, d);
    if (d > kBlurredLevels) ++t.differing;
  }
  return t;
}

std::string rgba_text(Rgba p) {
  return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// Why `actual` does not pass for the page's picture; empty when it does.
std::vector<std::string> differences(const QImage& actual, const Reference& reference) {
  const QImage& expected = reference.image;
  const double density = reference.density;
  if (actual.size() != expected.size()) return {"sizes differ"};
  std::vector<std::string> found;
  const Comparison comparison = compare(actual, reference);

  // The whole picture, then the pixels of each mark, so that one small mark
  // cannot hide among many.
  for (const Footprint& r : reference.footprints) {
    const Tally t = tally(comparison, r);
    if (t.differing > kDifferingShare * t.painted) {
      found.push_back(r.what + ": " + std::to_string(t.differing) + " of " + std::to_string(t.painted) +
                      " painted pixels differ after blurring (worst by " + std::to_string(t.worst) + ")");
    }
    const double mass_slack =
        kMassShare * static_cast<double>(std::max(t.mass_actual, t.mass_expected)) + kMassFloor * t.painted;
    if (static_cast<double>(std::llabs(t.mass_actual - t.mass_expected)) > mass_slack) {
      found.push_back(r.what + ": alpha sums to " + std::to_string(t.mass_actual) + ", the page's to " +
                      std::to_string(t.mass_expected));
    }
  }

  for (const Sample& s : solid_samples(reference.picture, density)) {
    const Rgba p = pixel(actual, s.x, s.y);
    const Rgba q = pixel(expected, s.x, s.y);
    const int most = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
    if (most > kSolidLevels) {
      found.push_back(std::string(s.what) + " at " + std::to_string(s.x) + "," + std::to_string(s.y) + " is " +
                      rgba_text(p) + ", the page's " + rgba_text(q));
    }
  }

  const int slack = static_cast<int>(std::ceil(kInkSlack * density));
  for (const TextArea& area : reference.areas) {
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
  const Reference reference = reference_of(expected, picture_of(scene, T), density);
  const Picture& picture = reference.picture;

  const auto found = differences(actual, reference);
  EXPECT_TRUE(found.empty()) << joined(found);
  if (picture.pulses.empty() && picture.notes.empty() && picture.trail.empty() && picture.wisps.empty()) return;
  QImage nothing(expected.size(), expected.format());
  nothing.fill(Qt::transparent);
  EXPECT_FALSE(differences(nothing, reference).empty()) << "a blank picture passes";

  // The comparison must be sharp enough to see one mark 3 px off or 0.1 off
  // in alpha: a few of the marks, spread over the drawing order, among those
  // drawn at an alpha of 0.2 or more (a trail's oldest segments, at 0.01,
  // are as good as invisible wherever they are) and not under the wisp's
  // opaque dot and ring (the trail's newest segment).
  const std::size_t count = mark_count(picture);
  std::vector<std::size_t> visible;
  for (std::size_t index = 0; index < count; ++index) {
    if (strongest_alpha(picture, index) >= 200 && !under_the_wisp(picture, index)) visible.push_back(index);
  }
  for (std::size_t k = 0; k < visible.size(); k += std::max<std::size_t>(1, visible.size() / 5)) {
    const std::size_t index = visible[k];
    const std::pair<const char*, std::function<void(Picture&)>> faults[] = {
        {"moved 3 px right", [&](Picture& p) { move_mark(p, index, 3, 0); }},
        {"moved 3 px down", [&](Picture& p) { move_mark(p, index, 0, 3); }},
        {"0.1 off in alpha", [&](Picture& p) { misjudge_alpha(p, index); }},
    };
    for (const auto& [what, fault] : faults) {
      Picture wrong = picture;
      fault(wrong);
      const QImage faulty = render_picture(wrong, expected.size(), density);
      EXPECT_FALSE(differences(faulty, reference).empty())
          << "passes with mark " << index << " of " << count << " " << what;
    }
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
