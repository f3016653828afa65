/*
 * Builds the JavaScript that KWin runs to list its windows or to follow one, and reads back the
 * JSON those scripts send over D-Bus. Each script starts with a prelude that names the D-Bus
 * target and stamps every report with the script's request number. read_window_list and
 * read_follow_report refuse any report without an unsigned request or with a malformed window.
 * KWin names windows by string ids; window_number hashes these to the numbers the stacking rule
 * compares, and stack_of orders the listed windows by KWin's stacking value, lowest first.
 */
#include "platform/kwin_script.h"

#include <algorithm>
#include <cmath>

#include "core/json.h"
#include "core/json_depth.h"

namespace vantelo::platform::kwin {
namespace {

// A JavaScript literal for `text`: JSON with every non-ASCII character
// escaped, so that no line separator or quote of the value can end it.
std::string literal(std::string_view text) { return Json(std::string(text)).dump(-1, ' ', true); }

// The lines every script starts with: where reports go, and how a window is
// described. The frame is KWin's: its scripts are not told the client area.
std::string prelude(const ReportTarget& target, std::uint64_t request) {
  // vanteloSend adds the request number to every body it sends, and parse_object refuses any
  // report that lacks it. A window counts as shown only when it is not minimised and is on every
  // desktop or on the current one.
  return "var vanteloTarget = [" + literal(target.service) + ", " + literal(target.path) + ", " +
         literal(target.interface) + "];\n" + "var vanteloRequest = " + std::to_string(request) + ";\n" +
         R"JS(function vanteloSend(method, body) {
  body.request = vanteloRequest;
  callDBus(vanteloTarget[0], vanteloTarget[1], vanteloTarget[2], method, JSON.stringify(body));
}
function vanteloShown(c) {
  return !c.minimized && (c.onAllDesktops || c.desktop === workspace.currentDesktop);
}
function vanteloDescribe(c) {
  var g = c.frameGeometry;
  return { id: String(c.internalId), title: String(c.caption), x: g.x, y: g.y, w: g.width, h: g.height };
}
)JS";
}

// Fails when the key is missing, is not a number or is not finite. `out` is written before the
// finiteness check, so after a false return it may still hold an infinite or NaN value.
bool finite_number(const Json& object, const char* key, double& out) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return false;
  out = found->get<double>();
  return std::isfinite(out);
}

// Nesting depth is checked before parsing, so deep input is refused without being parsed at all.
// Parsing with exceptions off gives a discarded value on bad JSON. Because `request` must be an
// unsigned number here, callers can read it as uint64 without checking again.
Result<Json> parse_object(std::string_view json, const char* what) {
  if (json_nests_deeper_than(json)) return Error{std::string(what) + ": nested too deep"};
  Json value = Json::parse(json, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return Error{std::string(what) + ": not a JSON object"};
  auto request = value.find("request");
  if (request == value.end() || !request->is_number_unsigned()) return Error{std::string(what) + ": no request"};
  return value;
}

// A missing key and a non-string value both read as "", so callers cannot tell them apart from an
// empty string.
std::string string_or_empty(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A window's id and frame; an error for anything else.
Result<KwinWindow> window_of(const Json& value) {
  // The id must be a non-empty string and all four frame numbers must be finite. A missing title
  // reads as empty, and a zero or negative size is accepted.
  if (!value.is_object()) return Error{"not an object"};
  KwinWindow window;
  window.uuid = string_or_empty(value, "id");
  if (window.uuid.empty()) return Error{"a window without an id"};
  window.title = string_or_empty(value, "title");
  Box& f = window.frame;
  if (!finite_number(value, "x", f.x) || !finite_number(value, "y", f.y) || !finite_number(value, "w", f.w) ||
      !finite_number(value, "h", f.h))
    return Error{"a window without a frame"};
  return window;
}

}  // namespace

// The script works out eligibility itself: a normal window, not deleted, of another process, and
// shown. Every client is listed either way, with KWin's stackingOrder as its stacking value.
std::string listing_script(const ReportTarget& target, std::uint64_t request, std::int64_t own_pid) {
  return prelude(target, request) + "var vanteloOwnPid = " + std::to_string(own_pid) + ";\n" + R"JS((function () {
  var windows = [];
  var list = workspace.clientList();
  for (var i = 0; i < list.length; ++i) {
    var c = list[i];
    var w = vanteloDescribe(c);
    w.stacking = c.stackingOrder;
    w.eligible = c.normalWindow && !c.deleted && c.pid !== vanteloOwnPid && vanteloShown(c);
    windows.push(w);
  }
  vanteloSend('Windows', { windows: windows });
})();
)JS";
}

// `literal` embeds the uuid, so no quote in it can end the string. When no client has that id, the
// script sends a single gone report and connects nothing. Otherwise it reports once now and again
// on every connected signal. Once the window is closed or removed, `followed` is null, so any
// later signal that is still connected reports gone.
std::string follow_script(const ReportTarget& target, std::uint64_t request, std::string_view uuid) {
  return prelude(target, request) + "var vanteloWindow = " + literal(uuid) + ";\n" + R"JS((function () {
  var followed = null;
  var list = workspace.clientList();
  for (var i = 0; i < list.length; ++i) {
    if (String(list[i].internalId) === vanteloWindow) followed = list[i];
  }
  function report() {
    if (!followed) {
      vanteloSend('Window', { presence: 'gone' });
      return;
    }
    var w = vanteloDescribe(followed);
    w.presence = vanteloShown(followed) ? 'shown' : 'hidden';
    vanteloSend('Window', w);
  }
  function gone() {
    if (!followed) return;
    followed = null;
    report();
  }
  if (followed) {
    followed.frameGeometryChanged.connect(report);
    followed.minimizedChanged.connect(report);
    followed.desktopChanged.connect(report);
    followed.captionChanged.connect(report);
    followed.windowClosed.connect(gone);
    workspace.currentDesktopChanged.connect(report);
    workspace.clientRemoved.connect(function (c) {
      if (String(c.internalId) === vanteloWindow) gone();
    });
  }
  report();
})();
)JS";
}

// One bad entry fails the whole list. A missing or non-integer stacking value leaves KwinWindow's
// default, and `eligible` is true only for a boolean true.
Result<WindowList> read_window_list(std::string_view json) {
  auto value = parse_object(json, "kwin window list");
  if (!value) return Error{value.error()};
  const Json& object = value.value();
  WindowList list;
  list.request = object["request"].get<std::uint64_t>();
  auto windows = object.find("windows");
  if (windows == object.end() || !windows->is_array()) return Error{"kwin window list: no windows"};
  for (const Json& entry : *windows) {
    auto read = window_of(entry);
    if (!read) return Error{"kwin window list: " + read.error()};
    KwinWindow window = std::move(read).value();
    auto stacking = entry.find("stacking");
    if (stacking != entry.end() && stacking->is_number_integer()) window.stacking = stacking->get<std::int64_t>();
    auto eligible = entry.find("eligible");
    window.eligible = eligible != entry.end() && eligible->is_boolean() && eligible->get<bool>();
    list.windows.push_back(std::move(window));
  }
  return list;
}

// A gone report returns without setting `report`; any presence other than shown, hidden or gone is
// an error.
Result<FollowReport> read_follow_report(std::string_view json) {
  auto value = parse_object(json, "kwin window report");
  if (!value) return Error{value.error()};
  const Json& object = value.value();
  FollowReport out;
  out.request = object["request"].get<std::uint64_t>();
  const std::string presence = string_or_empty(object, "presence");
  if (presence == "gone") return out;
  if (presence != "shown" && presence != "hidden") return Error{"kwin window report: no presence"};
  auto window = window_of(object);
  if (!window) return Error{"kwin window report: " + window.error()};
  // KWin's frame goes in as the window's geometry, because the script has no client area to send.
  out.report = {presence == "shown" ? WindowPresence::shown : WindowPresence::hidden, window.value().frame,
                window.value().title};
  return out;
}

// Distinct uuids can hash to the same number. For an empty uuid the loop does nothing, and the
// result is the offset basis with its top 11 bits cleared.
std::uint64_t window_number(std::string_view uuid) {
  // FNV-1a: any stable hash would do; ids are compared, never decoded.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : uuid) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // The mask keeps the number at or below 2^53−1, the range of integers a double holds exactly. A
  // zero result becomes 1, so no window gets the 0 that id fields default to.
  const std::uint64_t number = hash & ((std::uint64_t(1) << 53) - 1);
  return number == 0 ? 1 : number;
}

// Pointers are sorted so that no window is copied before the stack is built. The sort is stable,
// so windows with equal stacking values keep their listed order.
std::vector<StackedWindow> stack_of(const std::vector<KwinWindow>& windows) {
  std::vector<const KwinWindow*> order;
  for (const KwinWindow& window : windows) order.push_back(&window);
  std::stable_sort(order.begin(), order.end(),
                   [](const KwinWindow* a, const KwinWindow* b) { return a->stacking < b->stacking; });
  std::vector<StackedWindow> stack;
  for (const KwinWindow* window : order)
    stack.push_back({window_number(window->uuid), window->frame, window->eligible});
  return stack;
}

}  // namespace vantelo::platform::kwin
