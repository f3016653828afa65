// set_session_active: holds the activity token while a room connection is live.
#include <memory>
#include <mutex>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "log/log.h"

namespace vantelo {
namespace {

// The slot and its lock make the test, the request and the update one step.
struct ActivitySlot {
  std::mutex mutex;
  std::unique_ptr<SessionActivity::Token> token;
};

void log_platform(logging::Level level, std::string_view message) {
  logging::write(level, logging::kPlatformTarget, message);
}

CommandResult set_session_active(ActivitySlot& slot, SessionActivity& activity, bool active) {
  std::lock_guard lock(slot.mutex);
  if (active) {
    if (slot.token) return Json(nullptr);
    slot.token = activity.begin();
    if (slot.token)
      log_platform(logging::Level::info, "session activity assertion held (App Nap disabled)");
    else
      log_platform(logging::Level::warn, "App Nap opt-out refused — a long session may stall while occluded");
    return Json(nullptr);
  }
  if (!slot.token) return Json(nullptr);
  slot.token.reset();
  log_platform(logging::Level::info, "session activity assertion released");
  return Json(nullptr);
}

}  // namespace

void add_session_commands(Dispatcher& dispatcher, CommandContext& context) {
  // Lives as long as the command set; a token still held then simply ends.
  auto slot = std::make_shared<ActivitySlot>();
  dispatcher.add(command_name::kSetSessionActive, {{"active", ArgType::boolean}}, [&context, slot](const Args& args) {
    return set_session_active(*slot, context.activity, args.boolean("active"));
  });
}

}  // namespace vantelo
