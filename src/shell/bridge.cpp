/*
 * Carries a page's calls to the dispatcher through run, which parses the argument text and turns a
 * thrown exception into an error. invoke answers at once with an object holding "ok" and the
 * handler's value, or "error" and its text. set_post splits one posted string into a name and
 * arguments, answers nothing and only logs failures, which are throttled through failed_posts_.
 */
#include "shell/bridge.h"

#include <exception>

#include "commands/args.h"
#include "commands/dispatcher.h"
#include "commands/posted_call.h"
#include "core/json.h"
#include "log/log.h"

namespace vantelo::shell {
namespace {

QString to_text(const Json& value) {
  // Replace rather than throw on text that is not UTF-8: a page must get an answer.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

CommandResult run(const Dispatcher& dispatcher, const std::string& command, std::string_view args_json) {
  auto args = parse_args_text(command, args_json);
  // A malformed argument text returns here, so no handler is run with it.
  if (!args) return Error{args.error()};
  try {
    return dispatcher.dispatch(command, args.value());
  } catch (const std::exception& failure) {
    // A handler bug must not take the process down with a page's call.
    logging::error("command " + command + " failed: " + failure.what());
    return Error{command + ": internal error: " + failure.what()};
  }
}

}  // namespace

Bridge::Bridge(const Dispatcher& dispatcher, QObject* parent) : QObject(parent), dispatcher_(dispatcher) {}

QString Bridge::invoke(const QString& name, const QString& args_json) {
  CommandResult answer = run(dispatcher_, name.toStdString(), args_json.toStdString());
  if (!answer) return to_text(Json{{"error", answer.error()}});
  return to_text(Json{{"ok", answer.value()}});
}

void Bridge::set_post(const QString& call) {
  const std::string text = call.toStdString();
  auto posted = split_posted_call(text);
  std::string failure;
  if (!posted) {
    failure = posted.error();
  } else if (auto answer = run(dispatcher_, std::string(posted.value().name), posted.value().args_json); !answer) {
    failure = answer.error();
  } else {
    return;
  }
  // Only failures reach the burst limit; held_back counts warnings that were suppressed, and show
  // says whether this failure may be logged.
  const auto verdict = failed_posts_.occurred(BurstLimit::Clock::now());
  if (verdict.held_back) logging::warn(std::to_string(*verdict.held_back) + " more posted calls failed");
  if (verdict.show) logging::warn("posted call failed: " + failure);
}

void Bridge::hear(const QString& name) {
  chose_ = true;
  heard_.insert(name);
}

}  // namespace vantelo::shell
