#include "shell/bridge.h"

#include <exception>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "core/json.h"
#include "log/log.h"

namespace vantelo::shell {
namespace {

QString to_text(const Json& value) {
  // Replace rather than throw on text that is not UTF-8: a page must get an answer.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

Bridge::Bridge(const Dispatcher& dispatcher, QObject* parent) : QObject(parent), dispatcher_(dispatcher) {}

QString Bridge::invoke(const QString& name, const QString& args_json) {
  const std::string command = name.toStdString();
  auto args = parse_args_text(command, args_json.toStdString());
  if (!args) return to_text(Json{{"error", args.error()}});
  try {
    CommandResult answer = dispatcher_.dispatch(command, args.value());
    if (!answer) return to_text(Json{{"error", answer.error()}});
    return to_text(Json{{"ok", answer.value()}});
  } catch (const std::exception& failure) {
    // A handler bug must not take the process down with a page's call.
    logging::error("command " + command + " failed: " + failure.what());
    return to_text(Json{{"error", command + ": internal error: " + failure.what()}});
  }
}

void Bridge::hear(const QString& name) {
  chose_ = true;
  heard_.insert(name);
}

}  // namespace vantelo::shell
