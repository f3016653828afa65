// The aim window: open it over a display, take the dragged box back, hide it.
#include <cmath>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "commands/window_rect.h"
#include "core/number_text.h"
#include "log/log.h"

namespace vantelo {
namespace {

// JSON has no infinities or NaN; the aim page reads null as "not given".
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

CommandResult close_aim(WindowServices services) {
  logging::info("close_aim");
  if (!services.windows.exists(WindowLabel::aim)) return Json(nullptr);
  if (auto hidden = services.windows.hide(WindowLabel::aim); !hidden) return Error{hidden.error()};
  return Json(nullptr);
}

CommandResult open_aim(WindowServices services, const Args& args) {
  const PlainRect rect = rect_from(args);
  const double ratio = args.number("ratio");
  logging::info("open_aim: " + rect_text(rect) + ", ratio " + shortest_number_text(ratio));
  WindowHost& windows = services.windows;
  constexpr auto aim = WindowLabel::aim;
  if (!windows.exists(aim)) return Error{"open_aim: the aim window was never created at startup"};
  if (auto moved = windows.move(aim, rect.x, rect.y); !moved) return Error{moved.error()};
  if (auto sized = windows.resize(aim, rect.w, rect.h); !sized) return Error{sized.error()};
  // The page measures its drag in its own pixels from its window's corner; it
  // commits global screen points only if it knows where that corner really is
  // and how many device pixels each of its pixels covers.
  auto placed = windows.frame(aim);
  if (!placed) return Error{placed.error()};
  const ScreenFrame& frame = placed.value();
  Json params = {{"ox", finite_or_null(frame.rect.x)},
                 {"oy", finite_or_null(frame.rect.y)},
                 {"ar", finite_or_null(ratio)},
                 {"px", finite_or_null(frame.ratio)}};
  if (auto sent = services.events.emit(event_name::kAimParams, params); !sent) return Error{sent.error()};
  if (auto shown = windows.show(aim); !shown) return Error{shown.error()};
  windows.apply_overlay_level(aim);
  if (auto focused = windows.focus(aim); !focused) return Error{focused.error()};
  logging::info("open_aim: shown");
  return Json(nullptr);
}

CommandResult commit_aim(WindowServices services, const Args& args) {
  const PlainRect rect = rect_from(args);
  const Json box = {{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}};
  if (auto sent = services.events.emit(event_name::kAimSet, box); !sent) return Error{sent.error()};
  return close_aim(services);
}

CommandResult cancel_aim(WindowServices services) {
  if (auto sent = services.events.emit(event_name::kAimCancelled, nullptr); !sent) return Error{sent.error()};
  return close_aim(services);
}

}  // namespace

void add_aim_commands(Dispatcher& dispatcher, WindowServices services) {
  auto with_ratio = rect_args();
  with_ratio.push_back({"ratio", ArgType::number});

  dispatcher.add(command_name::kOpenAim, with_ratio, [services](const Args& args) { return open_aim(services, args); });
  dispatcher.add(command_name::kCommitAim, rect_args(),
                 [services](const Args& args) { return commit_aim(services, args); });
  dispatcher.add(command_name::kCancelAim, {}, [services](const Args&) { return cancel_aim(services); });
  dispatcher.add(command_name::kCloseAim, {}, [services](const Args&) { return close_aim(services); });
}

}  // namespace vantelo
