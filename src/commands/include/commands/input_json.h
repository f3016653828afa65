#pragma once
// The JSON shapes of input readings as pages receive them: the answers of
// cursor_position, modifiers and clicks, and the payload of the cursor event.
#include "core/json.h"
#include "platform/input_state.h"

namespace vantelo {

inline Json to_json(const platform::Point& p) { return Json{{"x", p.x}, {"y", p.y}}; }

inline Json to_json(const platform::Modifiers& m) {
  return Json{{"alt", m.alt}, {"ctrl", m.ctrl}, {"shift", m.shift}, {"meta", m.meta}};
}

inline Json to_json(const platform::ClickCounts& c) { return Json{{"left", c.left}, {"right", c.right}}; }

inline Json to_json(const platform::CursorSample& s) {
  return Json{{"x", s.position.x},           {"y", s.position.y},
              {"alt", s.modifiers.alt},      {"ctrl", s.modifiers.ctrl},
              {"shift", s.modifiers.shift},  {"meta", s.modifiers.meta},
              {"clicks", to_json(s.clicks)}, {"side", Json{{"b4", s.side.b4}, {"b5", s.side.b5}}}};
}

}  // namespace vantelo
