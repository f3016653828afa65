#pragma once
// Actions that reach the running program from outside its pages: a
// `vantelo --arm` on the instance socket, a shortcut the desktop bound. Each
// becomes the event the control page already answers for the keys.
#include <optional>
#include <string>

#include "core/instance_protocol.h"
#include "core/json.h"

namespace vantelo {

struct PageEvent {
  std::string name;
  Json payload;
};

// The event for `verb`; nothing for a raise, which is the window's business.
// The arm action's `hotkey` says so in its payload: in the guest's role a bare
// `hotkey` is the guest's escape key, and an arm asked for from outside must
// not end the guest's visit.
std::optional<PageEvent> outside_action_event(InstanceVerb verb);

}  // namespace vantelo
