// The display list, read on the UI thread with a bounded wait.
#include <memory>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "platform/platform.h"

namespace vantelo {
namespace {

// A busy UI thread turns into an empty list rather than a hung command.
constexpr auto kDisplayListWait = std::chrono::seconds(2);

Json to_json(const platform::DisplayInfo& display) {
  return Json{
      {"id", display.id}, {"label", display.label}, {"x", display.x},         {"y", display.y},
      {"w", display.w},   {"h", display.h},         {"scale", display.scale}, {"is_primary", display.is_primary}};
}

CommandResult displays(CommandContext& context) {
  // Shared with the job, which may finish after the wait gave up.
  auto list = std::make_shared<std::optional<std::vector<platform::DisplayInfo>>>();
  auto outcome =
      context.ui.run([&platform = context.platform, list] { *list = platform.displays(); }, kDisplayListWait);
  Json answer = Json::array();
  if (outcome != UiThread::Outcome::done || !*list) return answer;
  for (const auto& display : **list) answer.push_back(to_json(display));
  return answer;
}

}  // namespace

void add_display_commands(Dispatcher& dispatcher, CommandContext& context) {
  dispatcher.add(command_name::kDisplays, {}, [&context](const Args&) { return displays(context); });
}

}  // namespace vantelo
