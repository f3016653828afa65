/*
 * Keeps commands in a name-ordered map. A dispatch looks up the name, decodes the arguments
 * against that command's specs, and calls the handler only when both succeed.
 */
#include "commands/dispatcher.h"

namespace vantelo {

void Dispatcher::add(std::string name, std::vector<ArgSpec> args, CommandHandler handler) {
  commands_[std::move(name)] = Command{std::move(args), std::move(handler)};
}

CommandResult Dispatcher::dispatch(std::string_view name, const Json& arguments) const {
  // The std::less<> comparator lets a string_view be looked up without building a std::string.
  auto found = commands_.find(name);
  if (found == commands_.end()) return Error{"command " + std::string(name) + " not found"};
  auto args = decode_args(name, found->second.args, arguments);
  if (!args) return Error{args.error()};
  return found->second.handler(args.value());
}

bool Dispatcher::has(std::string_view name) const { return commands_.find(name) != commands_.end(); }

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  // Names come out sorted, in the map's order.
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

}  // namespace vantelo
