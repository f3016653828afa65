#pragma once
// KWin's side of the aim area that follows the call window: KWin says where
// its windows are only to a script running inside it, so the app writes one,
// and the script calls the app back over D-Bus with JSON. Pure logic: the
// scripts' text and the reading of what they send; the D-Bus side is the
// shell's (shell/kwin_window_tracker.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/window_tracker.h"

namespace vantelo::platform::kwin {

// Where a script sends its reports: the app's unique bus name and its object.
struct ReportTarget {
  std::string service;
  std::string path;
  std::string interface;
};

// What a script reports of one window. `uuid` is KWin's own id for it.
struct KwinWindow {
  std::string uuid;
  std::string title;
  Box frame;  // KWin's frame geometry, decorations included
  std::int64_t stacking = 0;
  bool eligible = false;  // a shown, normal window of another program
};

struct WindowList {
  std::uint64_t request = 0;
  std::vector<KwinWindow> windows;
};

struct FollowReport {
  std::uint64_t request = 0;
  WindowReport report;  // in KWin's coordinates
};

// The method names a script calls on the target.
inline constexpr std::string_view kWindowsMethod = "Windows";
inline constexpr std::string_view kWindowMethod = "Window";

// A script that reports every window once, in one `Windows` call, tagged
// with `request`. Windows of `own_pid` are never eligible.
std::string listing_script(const ReportTarget& target, std::uint64_t request, std::int64_t own_pid);

// A script that reports window `uuid` at once and after each change of its
// place, size, minimised state, desktop or title, and once more when it goes,
// each in one `Window` call tagged with `request`. It runs until unloaded.
std::string follow_script(const ReportTarget& target, std::uint64_t request, std::string_view uuid);

Result<WindowList> read_window_list(std::string_view json);
Result<FollowReport> read_follow_report(std::string_view json);

// The number the app gives window `uuid`: the same in every run, and small
// enough for a page's numbers to carry exactly (53 bits).
std::uint64_t window_number(std::string_view uuid);

// The windows as platform::window_at wants them, bottom first.
std::vector<StackedWindow> stack_of(const std::vector<KwinWindow>& windows);

}  // namespace vantelo::platform::kwin
