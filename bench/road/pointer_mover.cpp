// Moves the X pointer on request and says when the server has done it, for
// bench/road/run.js. Reads "x y" lines on stdin; for each, moves the pointer
// there with XTest, waits for the server to have processed the move (XSync)
// and prints one line: the CLOCK_REALTIME time in milliseconds, with
// microseconds, taken just before the request and just after XSync returned,
// and the CLOCK_MONOTONIC time read right after the latter. The pages stamp
// their side with the same wall clock and the overlay window with the same
// monotonic clock, so each subtracts from its own, and the pair read back to
// back converts between the two.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <ctime>

namespace {

double now_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "pointer_mover: cannot open display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "pointer_mover: no XTest on this display\n");
    return 1;
  }
  // Line-buffered: the driver waits for each answer before the next move.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("ready\n");
  int x = 0, y = 0;
  while (std::scanf("%d %d", &x, &y) == 2) {
    const double before = now_ms(CLOCK_REALTIME);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    const double after = now_ms(CLOCK_REALTIME);
    const double after_monotonic = now_ms(CLOCK_MONOTONIC);
    std::printf("%.3f %.3f %.3f\n", before, after, after_monotonic);
  }
  XCloseDisplay(display);
  return 0;
}
