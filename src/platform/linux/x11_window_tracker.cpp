// Follows a top-level window through the EWMH window manager's properties and
// the X server's structure events, on a connection and thread of its own.
#include "platform/linux/x11_window_tracker.h"

#include "platform/displays.h"
#include "platform/linux/watch_thread.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_pointer.h"
#include "platform/linux/x11_windows.h"

namespace vantelo::platform::x11 {
namespace {

Point origin_of(Display* display) { return primary_origin(read_monitors(display, false)); }

Box to_global(const Box& box, Point origin) { return {box.x - origin.x, box.y - origin.y, box.w, box.h}; }

WindowReport report_of(Display* display, Window window) {
  WindowReport report;
  report.presence = presence_of(display, window);
  if (report.presence == WindowPresence::gone) return report;
  report.title = window_title(display, window);
  if (report.presence == WindowPresence::shown) {
    if (auto area = client_area(display, window)) report.client = to_global(*area, origin_of(display));
  }
  return report;
}

// Structure events of the client and its frame say it moved, was resized,
// unmapped or destroyed; property events say it was minimised, sent to
// another workspace, renamed, or that the workspace changed.
void select_events(Display* display, Window client, Window frame) {
  ErrorTrap trap(display);
  XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
  XSelectInput(display, client, StructureNotifyMask | PropertyChangeMask);
  if (frame != client) XSelectInput(display, frame, StructureNotifyMask);
  (void)trap.error();
}

void watch(DisplayHandle display, Window client, const WindowReportHandler& on_report, int wake_fd) {
  Display* d = display.get();
  survive_connection_loss(d);
  Window frame = frame_of(d, client).value_or(client);
  select_events(d, client, frame);
  WindowReport last = report_of(d, client);
  on_report(last);
  if (last.presence == WindowPresence::gone) return;
  for (;;) {
    // The reads of the last report can bring events along with their replies:
    // Xlib then holds them in its queue, where the socket no longer shows
    // them, and waiting on the socket would sleep through the last move.
    const bool queued = XEventsQueued(d, QueuedAlready) > 0;
    if (wait_readable(ConnectionNumber(d), wake_fd, queued ? 0 : -1) == Wait::stopped) return;
    bool changed = false;
    bool destroyed = false;
    // XPending reads what arrived; a closed connection reads nothing more.
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      changed = true;
      if (event.type == DestroyNotify && event.xdestroywindow.window == client) destroyed = true;
    }
    if (connection_broken(d)) return;
    if (destroyed) {
      on_report({WindowPresence::gone, {}, {}});
      return;
    }
    if (!changed) continue;
    // The window manager may give the client a new frame (a theme change,
    // a restart of the manager).
    if (auto now = frame_of(d, client); now && *now != frame) {
      frame = *now;
      select_events(d, client, frame);
    }
    WindowReport report = report_of(d, client);
    on_report(report);
    if (report.presence == WindowPresence::gone) return;
  }
}

class X11WindowTracker final : public WindowTracker {
 public:
  ~X11WindowTracker() override { stop(); }

  bool available() const override { return true; }

  std::optional<TrackedWindow> window_at(Point point) override {
    DisplayHandle display = open_connection();
    if (!display) return std::nullopt;
    const Point origin = origin_of(display.get());
    auto id = platform::window_at(stacked_windows(display.get()), {point.x + origin.x, point.y + origin.y});
    if (!id) return std::nullopt;
    return describe(display.get(), *id, origin);
  }

  std::optional<TrackedWindow> window(std::uint64_t id) override {
    DisplayHandle display = open_connection();
    if (!display) return std::nullopt;
    return describe(display.get(), Window(id), origin_of(display.get()));
  }

  Status follow(std::uint64_t id, WindowReportHandler on_report) override {
    stop();
    DisplayHandle display = open_connection();
    if (!display) return Error{"follow window: cannot reach the X server"};
    // The handle moves into the thread, which alone uses it from then on.
    auto shared = std::make_shared<DisplayHandle>(std::move(display));
    const bool started = watcher_.start([shared, id, on_report = std::move(on_report)](int wake_fd) {
      watch(std::move(*shared), Window(id), on_report, wake_fd);
    });
    if (!started) return Error{"follow window: cannot start its watcher"};
    return Status::success();
  }

  void stop() override { watcher_.stop(); }

 private:
  static std::optional<TrackedWindow> describe(Display* display, Window id, Point origin) {
    auto area = client_area(display, id);
    if (!area) return std::nullopt;
    return TrackedWindow{id, window_title(display, id), to_global(*area, origin)};
  }

  WatchThread watcher_;
};

}  // namespace

std::unique_ptr<WindowTracker> create_x11_window_tracker() { return std::make_unique<X11WindowTracker>(); }

}  // namespace vantelo::platform::x11
