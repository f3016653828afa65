#pragma once
// The overlay's frame loop without a window: the scene, what was painted,
// the events waiting for a size, and when the next frame is due. Pure logic
// with the time passed in (milliseconds of the monotonic clock), so tests
// replay events and frames at any moment; the surface only paints the boxes
// and sets its timer.
//
// Frames run only while the picture changes: one per display refresh while
// something moves or fades, one at the plan's wake time for a scheduled
// change (a caret blink, a note's fade), none at all while nothing can
// change without a new event.
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "overlay/frame_plan.h"
#include "overlay/scene.h"
#include "protocol.h"

namespace vantelo::layer {

struct FrameStep {
  // Areas to repaint, in logical pixels; empty when no pixel changes.
  std::vector<overlay::Box> repaint;
  // Milliseconds until the next frame; none when the loop goes idle.
  std::optional<overlay::Millis> next_in;
};

class OverlayLoop {
 public:
  // Far more than arrive while the first show is configured; the oldest
  // give way first.
  static constexpr std::size_t kMaxPending = 512;

  OverlayLoop(overlay::TextWidth measure, overlay::Millis refresh);

  // The overlay's size in logical pixels. The first one places the events
  // that waited for it. Everything painted is lost, so the step repaints
  // every mark.
  FrameStep resize(double width, double height, overlay::Millis now);

  // Marks are placed in pixels of the viewport, and an overlay that was
  // never shown has none: until the first resize the event waits (none is
  // returned). A payload the scene refuses changes nothing (none). Otherwise
  // a frame runs at once, unless frames run anyway (none: the next frame
  // takes it); what moves from there moves from the next refresh on.
  std::optional<FrameStep> deliver(EventCommand event, overlay::Millis now);

  // One frame at `now`.
  FrameStep frame(overlay::Millis now);

  // The window lost its pixels (shown again): the next frame repaints every
  // mark.
  void forget_painted() { planner_.forget_painted(); }

  const overlay::Scene& scene() const { return scene_; }
  // The time of the last frame: the picture the scene holds is of that time.
  overlay::Millis frame_time() const { return frame_time_; }
  bool has_viewport() const { return has_viewport_; }

 private:
  bool apply(const EventCommand& event, overlay::Millis now);

  overlay::Scene scene_;
  overlay::FramePlanner planner_;
  overlay::Millis refresh_;
  std::deque<EventCommand> pending_;
  bool has_viewport_ = false;
  bool animating_ = false;
  overlay::Millis frame_time_ = 0;
};

}  // namespace vantelo::layer
