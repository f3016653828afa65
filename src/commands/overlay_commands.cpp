// open_overlay, close_overlay and the drawing commands that hand the
// control page's marks to the overlay window's renderer.
#include <memory>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "commands/window_rect.h"
#include "log/log.h"
#include "platform/layer_surfaces.h"

namespace vantelo {
namespace {

constexpr auto kPlacementWait = std::chrono::seconds(5);
// Far more than a room's hosts times the page's own limit on what it holds back.
constexpr std::size_t kMostWispsAtOnce = 256;

Error placement_timed_out() {
  return Error{"open_overlay: main thread did not respond within " + std::to_string(kPlacementWait.count()) + "s"};
}

// The placement job: runs on the UI thread and writes its answer into `answer`,
// which it shares with the waiting handler (the job may outlive the wait).
void place_overlay(WindowServices services, const PlainRect& rect, const std::shared_ptr<Status>& answer) {
  logging::info("open_overlay: " + rect_text(rect));
  WindowHost& windows = services.windows;
  constexpr auto overlay = WindowLabel::overlay;
  if (!windows.exists(overlay)) {
    *answer = Error{"open_overlay: the overlay window was never created at startup"};
    return;
  }
  if (auto moved = windows.move(overlay, rect.x, rect.y); !moved) {
    *answer = moved;
    return;
  }
  if (auto sized = windows.resize(overlay, rect.w, rect.h); !sized) {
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

// On the layer shell the helper's overlay takes no input from any window, X
// or native, and never the keyboard; the X window, which native windows under
// it do not see clicks through, is hidden should it still be up from before.
void place_layer_overlay(WindowServices services, platform::LayerSurfaces& layers, const PlainRect& rect,
                         const std::shared_ptr<Status>& answer) {
  logging::info("open_overlay: on the layer shell, " + rect_text(rect));
  if (services.windows.exists(WindowLabel::overlay)) (void)services.windows.hide(WindowLabel::overlay);
  layers.show_overlay(rect);
  *answer = Status::success();
}

CommandResult open_overlay(WindowServices services, platform::LayerSurfaces& layers, const Args& args) {
  const PlainRect rect = rect_from(args);
  // Starts as a failure so that a job that ends without answering reads as "did not respond".
  auto answer = std::make_shared<Status>(placement_timed_out());
  auto outcome = services.ui.run(
      [services, &layers, rect, answer] {
        if (layers.overlay_available())
          place_layer_overlay(services, layers, rect, answer);
        else
          place_overlay(services, rect, answer);
      },
      kPlacementWait);
  switch (outcome) {
    case UiThread::Outcome::not_posted: return Error{"open_overlay: could not dispatch to the main thread"};
    case UiThread::Outcome::timed_out: return placement_timed_out();
    case UiThread::Outcome::done: break;
  }
  if (!*answer) return Error{answer->error()};
  return Json(nullptr);
}

CommandResult close_overlay(WindowServices services, platform::LayerSurfaces& layers) {
  logging::info("close_overlay");
  layers.hide_overlay();
  if (!services.windows.exists(WindowLabel::overlay)) return Json(nullptr);
  if (auto hidden = services.windows.hide(WindowLabel::overlay); !hidden) return Error{hidden.error()};
  return Json(nullptr);
}

// Marks reach the overlay window's renderer whether it is shown or hidden, and
// the layer overlay while it is shown. The renderer is the UI thread's alone:
// a call from elsewhere hands it over without waiting.
CommandResult forward(WindowServices services, platform::LayerSurfaces& layers, MarkSink& marks, MarkSink::Mark kind,
                      std::string_view name, const Json& payload) {
  (void)layers.forward_overlay_event(name, payload);
  if (!services.windows.exists(WindowLabel::overlay)) return Json(nullptr);
  if (services.ui.is_current())
    marks.mark(kind, payload);
  else
    (void)services.ui.run([&marks, kind, payload] { marks.mark(kind, payload); }, std::chrono::milliseconds(0));
  return Json(nullptr);
}

// A guest with several hosts gets a wisp from each many times a frame; one
// command for all that arrived while the last was on its way saves a trip
// through the page bridge per wisp. Each goes on exactly as `draw` would
// take it, in order, and all are handed to the UI thread at once.
CommandResult forward_wisps(WindowServices services, platform::LayerSurfaces& layers, MarkSink& marks,
                            const Json& payloads) {
  if (!payloads.is_array() || payloads.size() > kMostWispsAtOnce)
    return Error{std::string(command_name::kDrawBatch) + ": payloads must be an array of at most " +
                 std::to_string(kMostWispsAtOnce) + " wisps"};
  for (const Json& payload : payloads) (void)layers.forward_overlay_event(mark_name::kWisp, payload);
  if (!services.windows.exists(WindowLabel::overlay)) return Json(nullptr);
  auto apply = [&marks, payloads] { marks.wisps(payloads); };
  if (services.ui.is_current())
    apply();
  else
    (void)services.ui.run(apply, std::chrono::milliseconds(0));
  return Json(nullptr);
}

}  // namespace

void add_overlay_commands(Dispatcher& dispatcher, WindowServices services, platform::LayerSurfaces& layers,
                          MarkSink& marks) {
  using Mark = MarkSink::Mark;
  const std::vector<ArgSpec> payload = {{"payload", ArgType::any}};
  // Left out, every note goes; with a sender, only that sender's.
  const std::vector<ArgSpec> clear_payload = {{"payload", ArgType::optional_any}};

  dispatcher.add(command_name::kOpenOverlay, rect_args(),
                 [services, &layers](const Args& args) { return open_overlay(services, layers, args); });
  dispatcher.add(command_name::kCloseOverlay, {},
                 [services, &layers](const Args&) { return close_overlay(services, layers); });
  const struct {
    const char* command;
    Mark kind;
    const char* name;
    const std::vector<ArgSpec>& args;
  } drawing[] = {
      {command_name::kDraw, Mark::wisp, mark_name::kWisp, payload},
      {command_name::kPulse, Mark::pulse, mark_name::kPulse, payload},
      {command_name::kText, Mark::text, mark_name::kText, payload},
      {command_name::kClearMarks, Mark::clear, mark_name::kClearMarks, clear_payload},
      {command_name::kForgetSender, Mark::forget_sender, mark_name::kForgetSender, payload},
  };
  dispatcher.add(command_name::kDrawBatch, {{"payloads", ArgType::any}}, [services, &layers, &marks](const Args& args) {
    return forward_wisps(services, layers, marks, args.any("payloads"));
  });
  for (const auto& d : drawing) {
    dispatcher.add(d.command, d.args, [services, &layers, &marks, kind = d.kind, name = d.name](const Args& args) {
      return forward(services, layers, marks, kind, name, args.any("payload"));
    });
  }
}

}  // namespace vantelo
