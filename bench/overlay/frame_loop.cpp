// The overlay's frames without a window system: the scene, the planner and
// the painter of the app's overlay window, run on a 60 Hz clock of their own
// into an image of the screen's size, painted from a pool thread as the
// window paints them. Prints the CPU a frame took (the whole process's,
// median of blocks), so a change to the painter is measured without an X
// server or a display's timing in the way.
//
//   overlay-frame-loop wisp|pulses|notes [FRAMES] [WIDTH HEIGHT [DENSITY]]
#include <ctime>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "overlay/frame_plan.h"
#include "overlay_paint/pooled_repaint.h"
#include "overlay_paint/scene_painter.h"
#include "scenario.h"

namespace {

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const auto load = vantelo::bench::parse_load(argc > 1 ? argv[1] : "");
  if (!load || *load == vantelo::bench::Load::idle) {
    std::fprintf(stderr, "usage: overlay-frame-loop wisp|pulses|notes [FRAMES] [WIDTH HEIGHT [DENSITY]]\n");
    return 2;
  }
  const int frames = argc > 2 ? std::atoi(argv[2]) : 600;
  const int width = argc > 4 ? std::atoi(argv[3]) : 1440;
  const int height = argc > 4 ? std::atoi(argv[4]) : 900;
  const double density = argc > 5 ? std::atof(argv[5]) : 1;

  using namespace vantelo::overlay;
  Scene scene(note_text_width());
  scene.set_viewport(width, height);
  FramePlanner planner;
  QImage image(qRound(width * density), qRound(height * density), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(density);
  image.fill(Qt::transparent);

  constexpr double kStart = 1000;
  constexpr int kWarmup = 60;
  constexpr int kBlock = 60;
  std::vector<double> blocks;
  double block_start = 0;
  double last = -1;
  for (int n = 0; n < frames + kWarmup; n++) {
    if (n == kWarmup || (n > kWarmup && (n - kWarmup) % kBlock == 0)) {
      const double now = cpu_ms();
      if (n > kWarmup) blocks.push_back((now - block_start) / kBlock);
      block_start = now;
    }
    const double t = n * 1000.0 / 60;
    const double T = kStart + t;
    for (const auto& event : vantelo::bench::events_between(*load, last, t)) {
      if (event.name == "wisp") scene.apply_wisp(event.payload);
      if (event.name == "pulse") scene.apply_pulse(event.payload, T);
      if (event.name == "text") scene.apply_text(event.payload, T);
    }
    last = t;
    scene.start_loop(T);
    scene.advance(T);
    const FramePlan plan = planner.plan(scene, T);
    if (!plan.repaint.empty()) repaint_from_pool(&image, repaint_region(plan.repaint), scene, T);
  }
  std::sort(blocks.begin(), blocks.end());
  if (blocks.empty()) return 1;
  std::printf("%s: %.3f ms CPU a frame (median of %zu blocks of %d; %.3f–%.3f)\n", argv[1], blocks[blocks.size() / 2],
              blocks.size(), kBlock, blocks.front(), blocks.back());
  return 0;
}
