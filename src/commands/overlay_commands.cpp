// open_overlay, close_overlay and the four drawing commands that forward the
// control page's marks to the overlay page.
#include <memory>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "core/number_text.h"
#include "log/log.h"

namespace vantelo {
namespace {

constexpr auto kPlacementWait = std::chrono::seconds(5);

// The placement job: runs on the UI thread and writes its answer into `answer`,
// which it shares with the waiting handler (the job may outlive the wait).
void place_overlay(WindowServices services, double x, double y, double w, double h,
                   const std::shared_ptr<Status>& answer) {
  logging::info("open_overlay: " + shortest_number_text(w) + "x" + shortest_number_text(h) + " at (" +
                shortest_number_text(x) + "," + shortest_number_text(y) + ")");
  WindowHost& windows = services.windows;
  constexpr auto overlay = WindowLabel::overlay;
  if (!windows.exists(overlay)) {
    *answer = Error{"open_overlay: the overlay window was never created at startup"};
    return;
  }
  if (auto moved = windows.move(overlay, x, y); !moved) {
    *answer = moved;
    return;
  }
  if (auto sized = windows.resize(overlay, w, h); !sized) {
    *answer = sized;
    return;
  }
  logging::info("open_overlay: arming");
  if (auto armed = windows.set_click_through(overlay); !armed) {
    // An overlay that cannot pass clicks through must never stay on screen.
    (void)windows.hide(overlay);
    *answer = armed;
    return;
  }
  logging::info("open_overlay: armed, showing");
  if (auto shown = windows.show(overlay); !shown) {
    *answer = shown;
    return;
  }
  windows.apply_overlay_level(overlay);
  logging::info("open_overlay: repositioned and shown");
  *answer = Status::success();
}

CommandResult open_overlay(WindowServices services, const Args& args) {
  double x = args.number("x"), y = args.number("y"), w = args.number("w"), h = args.number("h");
  // Starts as a failure so that a job that ends without answering reads as "did not respond".
  auto answer = std::make_shared<Status>(Error{"open_overlay: main thread did not respond within 5s"});
  auto outcome =
      services.ui.run([services, x, y, w, h, answer] { place_overlay(services, x, y, w, h, answer); }, kPlacementWait);
  switch (outcome) {
    case UiThread::Outcome::not_posted: return Error{"open_overlay: could not dispatch to the main thread"};
    case UiThread::Outcome::timed_out: return Error{"open_overlay: main thread did not respond within 5s"};
    case UiThread::Outcome::done: break;
  }
  if (!*answer) return Error{answer->error()};
  return Json(nullptr);
}

CommandResult close_overlay(WindowServices services) {
  logging::info("close_overlay");
  if (!services.windows.exists(WindowLabel::overlay)) return Json(nullptr);
  if (auto hidden = services.windows.hide(WindowLabel::overlay); !hidden) return Error{hidden.error()};
  return Json(nullptr);
}

// Marks reach the overlay page whether it is shown or hidden; a failed
// emission is not the control page's problem.
CommandResult forward(WindowServices services, std::string_view event, const Json& payload) {
  if (services.windows.exists(WindowLabel::overlay)) (void)services.events.emit(event, payload);
  return Json(nullptr);
}

}  // namespace

void add_overlay_commands(Dispatcher& dispatcher, WindowServices services) {
  const std::vector<ArgSpec> rect = {
      {"x", ArgType::number}, {"y", ArgType::number}, {"w", ArgType::number}, {"h", ArgType::number}};
  const std::vector<ArgSpec> payload = {{"payload", ArgType::any}};

  dispatcher.add(command_name::kOpenOverlay, rect,
                 [services](const Args& args) { return open_overlay(services, args); });
  dispatcher.add(command_name::kCloseOverlay, {}, [services](const Args&) { return close_overlay(services); });
  dispatcher.add(command_name::kDraw, payload,
                 [services](const Args& args) { return forward(services, event_name::kWisp, args.any("payload")); });
  dispatcher.add(command_name::kPulse, payload,
                 [services](const Args& args) { return forward(services, event_name::kPulse, args.any("payload")); });
  dispatcher.add(command_name::kText, payload,
                 [services](const Args& args) { return forward(services, event_name::kText, args.any("payload")); });
  dispatcher.add(command_name::kClearMarks, {},
                 [services](const Args&) { return forward(services, event_name::kClearMarks, Json(nullptr)); });
}

}  // namespace vantelo
