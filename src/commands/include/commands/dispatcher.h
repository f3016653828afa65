#pragma once
// Routes a page's command call to its handler: exact name match, declared
// arguments decoded first, one JSON answer or one error string back.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "core/json.h"
#include "core/result.h"

namespace vantelo {

using CommandResult = Result<Json>;
using CommandHandler = std::function<CommandResult(const Args&)>;

class Dispatcher {
 public:
  // Registers `name`; a second registration of the same name replaces the first.
  void add(std::string name, std::vector<ArgSpec> args, CommandHandler handler);

  // Answers the call. Unknown names (matched case-sensitively) get the
  // not-found error; argument errors stop the call before the handler runs.
  CommandResult dispatch(std::string_view name, const Json& arguments) const;

  bool has(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  struct Command {
    std::vector<ArgSpec> args;
    CommandHandler handler;
  };
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace vantelo
