// The aim area that follows the call window: the window under a committed box
// is found, the box kept as fractions of it, and the control page told when
// the window moves, is hidden or goes.
#include <atomic>
#include <cmath>
#include <memory>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "commands/window_rect.h"
#include "log/log.h"
#include "platform/window_tracker.h"

namespace vantelo {
namespace {

using platform::AimFollower;
using platform::Box;
using platform::BoxFractions;

Json box_json(const Box& box) { return {{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}}; }

// What the page stores beside the area, to follow the same window again.
Json window_json(std::uint64_t id, const AimFollower& follower) {
  const BoxFractions& f = follower.fractions();
  return {{"id", id}, {"title", follower.title()}, {"fx", f.x}, {"fy", f.y}, {"fw", f.w}, {"fh", f.h}};
}

struct StoredWindow {
  std::uint64_t id = 0;
  BoxFractions fractions;
};

// A window the page stored earlier; nothing for anything else.
std::optional<StoredWindow> stored_window(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = value.find("id");
  // Parsed from the page's text a window id is unsigned; written in code, signed.
  if (id == value.end() || !id->is_number_integer() || (!id->is_number_unsigned() && id->get<std::int64_t>() < 0))
    return std::nullopt;
  double part[4];
  const char* const keys[4] = {"fx", "fy", "fw", "fh"};
  for (int i = 0; i < 4; ++i) {
    auto found = value.find(keys[i]);
    if (found == value.end() || !found->is_number()) return std::nullopt;
    part[i] = found->get<double>();
    if (!std::isfinite(part[i])) return std::nullopt;
  }
  if (part[2] <= 0 || part[3] <= 0) return std::nullopt;
  return StoredWindow{id->get<std::uint64_t>(), {part[0], part[1], part[2], part[3]}};
}

struct FollowCommand {
  EventSink& events;
  platform::WindowTracker& tracker;
  // Each call's number: the page drops reports of a window it no longer follows.
  std::atomic<std::uint64_t> serial{0};

  CommandResult run(const Args& args) {
    auto area = area_from(args.any("area"), command_name::kFollowAim);
    if (!area) return Error{area.error()};
    tracker.stop();
    const std::uint64_t call = ++serial;
    if (!area.value()) return Json(nullptr);
    if (!tracker.available()) return Json{{"serial", call}, {"state", "unsupported"}};
    const PlainRect& r = *area.value();
    const Box box{r.x, r.y, r.w, r.h};

    std::optional<platform::TrackedWindow> window;
    std::optional<BoxFractions> fractions;
    if (auto stored = stored_window(args.any("window"))) {
      window = tracker.window(stored->id);
      if (window) fractions = stored->fractions;
    }
    if (!window) {
      window = tracker.window_at(box.centre());
      if (window) fractions = fractions_in(box, window->client);
    }
    // A box drawn over no window stays where it was drawn.
    if (!window || !fractions) return Json{{"serial", call}, {"state", "none"}};

    auto follower = std::make_shared<AimFollower>(*fractions, window->title);
    const std::uint64_t id = window->id;
    auto on_report = [follower, id, call, &events = events](const platform::WindowReport& report) {
      auto update = follower->report(report.presence, report.client, report.title);
      if (!update) return;
      (void)events.emit(event_name::kAimFollow, {{"serial", call},
                                                 {"state", update->view.state},
                                                 {"hint", update->view.hint},
                                                 {"held", update->view.held},
                                                 {"area", update->area ? box_json(*update->area) : Json(nullptr)},
                                                 {"window", window_json(id, *follower)}});
    };
    if (auto followed = tracker.follow(id, on_report); !followed) {
      logging::warn(followed.error());
      return Json{{"serial", call}, {"state", "none"}};
    }
    logging::info("follow_aim: following window " + std::to_string(id));
    // Until the watcher's first report says otherwise, the window is taken to
    // be where the box was just drawn: shown.
    const platform::FollowView view = platform::follow_view(platform::WindowPresence::shown, window->title);
    return Json{{"serial", call},
                {"state", view.state},
                {"hint", view.hint},
                {"held", view.held},
                {"window", window_json(id, *follower)}};
  }
};

}  // namespace

void add_aim_follow_commands(Dispatcher& dispatcher, EventSink& events, platform::WindowTracker& tracker) {
  auto command = std::make_shared<FollowCommand>(events, tracker);
  dispatcher.add(command_name::kFollowAim, {{"area", ArgType::any}, {"window", ArgType::any}},
                 [command](const Args& args) { return command->run(args); });
}

}  // namespace vantelo
