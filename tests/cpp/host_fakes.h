#pragma once
// Fakes of what command handlers reach through CommandContext: they record
// every call and fail the ones a test asks them to.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_context.h"
#include "core/services.h"
#include "platform/layer_surfaces.h"

namespace vantelo::testing {

class RecordingEvents final : public EventSink {
 public:
  Status emit(std::string_view name, const Json& payload) override {
    if (failing.count(std::string(name))) return Error{"cannot emit " + std::string(name)};
    sent.emplace_back(std::string(name), payload);
    return Status::success();
  }
  std::vector<std::pair<std::string, Json>> sent;
  std::set<std::string> failing;
};

// Runs jobs in place, or reports the outcome a test chose without running them.
// `current` plays a caller on the UI thread or on another one.
class ScriptedUi final : public UiThread {
 public:
  bool is_current() const override { return current; }
  Outcome run(const std::function<void()>& job, std::chrono::milliseconds timeout) override {
    waited = timeout;
    ++runs;
    if (outcome == Outcome::done) job();
    return outcome;
  }
  Outcome outcome = Outcome::done;
  bool current = true;
  std::chrono::milliseconds waited{-1};
  int runs = 0;
};

// Records operations as "op label" strings; an operation named in `failing`
// answers "{op} failed".
class RecordingWindows final : public WindowHost {
 public:
  bool exists(WindowLabel label) const override { return !missing.count(label); }
  Status move(WindowLabel l, double x, double y) override {
    placed[l].rect.x = x;
    placed[l].rect.y = y;
    return record("move", l, " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  }
  Status resize(WindowLabel l, double w, double h) override {
    placed[l].rect.w = w;
    placed[l].rect.h = h;
    return record("resize", l, " " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
  }
  // Where move and resize put the window, or `landing` when a test plays a
  // scaled desktop; not recorded in `calls`, since it changes nothing.
  Result<ScreenFrame> frame(WindowLabel l) const override {
    if (failing.count("frame")) return Error{"frame failed"};
    if (landing) return *landing;
    auto found = placed.find(l);
    return found == placed.end() ? ScreenFrame{} : found->second;
  }
  Status set_click_through(WindowLabel l) override { return record("click-through", l); }
  Status show(WindowLabel l) override { return record("show", l); }
  Status hide(WindowLabel l) override { return record("hide", l); }
  Status focus(WindowLabel l) override { return record("focus", l); }
  void apply_overlay_level(WindowLabel l) override { (void)record("level", l); }

  std::vector<std::string> calls;
  std::set<std::string> failing;
  std::set<WindowLabel> missing;
  std::map<WindowLabel, ScreenFrame> placed;
  std::optional<ScreenFrame> landing;

 private:
  Status record(const std::string& op, WindowLabel label, const std::string& detail = "") {
    calls.push_back(op + (label == WindowLabel::overlay ? " overlay" : " aim") + detail);
    if (failing.count(op)) return Error{op + " failed"};
    return Status::success();
  }
};

// Facts a test sets; records the keys offered to the desktop.
class RecordingDesktop final : public DesktopHost {
 public:
  Facts facts() const override { return shown; }
  void offer_keys(const std::string& arm, const std::optional<std::string>& pulse) override {
    offered.emplace_back(arm, pulse);
  }
  Facts shown;
  std::vector<std::pair<std::string, std::optional<std::string>>> offered;
};

// The layer helper's surfaces as the commands see them: available or not as a
// test says, every request recorded as text.
class RecordingLayers final : public platform::LayerSurfaces {
 public:
  bool overlay_available() override { return available; }
  void show_overlay(const PlainRect& r) override { calls.push_back("show " + rect(r)); }
  void hide_overlay() override { calls.push_back("hide"); }
  bool forward_overlay_event(std::string_view name, const Json& payload) override {
    calls.push_back("event " + std::string(name) + " " + payload.dump());
    return available;
  }
  void set_pointer_area(const std::optional<PlainRect>& area) override {
    calls.push_back("pointer " + (area ? rect(*area) : std::string("none")));
  }

  bool available = false;
  std::vector<std::string> calls;

 private:
  static std::string rect(const PlainRect& r) { return Json{r.x, r.y, r.w, r.h}.dump(); }
};

// Records every mark handed to the overlay's renderer, as "kind payload" text.
class RecordingMarks final : public MarkSink {
 public:
  void mark(Mark kind, const Json& payload) override {
    static constexpr const char* kNames[] = {"wisp", "pulse", "text", "clear", "forget"};
    calls.push_back(std::string(kNames[int(kind)]) + " " + payload.dump());
  }
  std::vector<std::string> calls;
};

}  // namespace vantelo::testing
