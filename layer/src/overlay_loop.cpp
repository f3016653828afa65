/*
 * Drives the scene and the frame planner. Events enter the scene through apply, and frame advances
 * the scene to now and asks the planner what to repaint and when to wake. Events arriving before
 * the first resize wait in pending_, capped at kMaxPending, and are replayed in order on that
 * resize. animating_ records whether the last plan kept frames running; deliver reads it to skip
 * an immediate frame.
 */
#include "overlay_loop.h"

#include <algorithm>
#include <utility>

namespace vantelo::layer {

OverlayLoop::OverlayLoop(overlay::TextWidth measure, overlay::Millis refresh)
    : scene_(std::move(measure)), refresh_(refresh) {}

FrameStep OverlayLoop::resize(double width, double height, overlay::Millis now) {
  scene_.set_viewport(width, height);
  planner_.forget_painted();
  if (!has_viewport_) {
    has_viewport_ = true;
    // The queue is emptied before the replay, so it ends empty.
    const auto waiting = std::exchange(pending_, {});
    for (const auto& event : waiting) apply(event, now);
  }
  return frame(now);
}

std::optional<FrameStep> OverlayLoop::deliver(EventCommand event, overlay::Millis now) {
  if (!has_viewport_) {
    if (pending_.size() == kMaxPending) pending_.pop_front();
    pending_.push_back(std::move(event));
    return std::nullopt;
  }
  if (!apply(event, now) || animating_) return std::nullopt;
  return frame(now);
}

FrameStep OverlayLoop::frame(overlay::Millis now) {
  // After a pause with nothing moving, the step starts now rather than at
  // the last frame: no capped leap at the wake-up.
  if (!animating_) scene_.resume(now);
  scene_.advance(now);
  frame_time_ = now;
  overlay::FramePlan plan = planner_.plan(scene_, now);
  FrameStep step{std::move(plan.repaint), std::nullopt};
  animating_ = plan.animating;
  if (plan.animating) {
    step.next_in = refresh_;
  } else if (plan.wake_at) {
    // A wake time already past clamps to zero, e.g. wake_at 990 at now 1000 gives 0.
    step.next_in = std::max<overlay::Millis>(0, *plan.wake_at - now);
  }
  return step;
}

bool OverlayLoop::apply(const EventCommand& event, overlay::Millis now) {
  bool start = false;
  // Each name is compared on its own. An unknown name leaves start false, and the event changes
  // nothing.
  if (event.name == "wisp") start = scene_.apply_wisp(event.payload);
  if (event.name == "pulse") start = scene_.apply_pulse(event.payload, now);
  if (event.name == "text") start = scene_.apply_text(event.payload, now);
  if (event.name == "clear-marks") start = scene_.apply_clear_marks(event.payload);
  if (event.name == "forget-sender") start = scene_.apply_forget_sender(event.payload);
  if (start) scene_.start_loop(now);
  return start;
}

}  // namespace vantelo::layer
