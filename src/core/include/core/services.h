#pragma once
// What command handlers may use of the running program besides the platform.
// The Qt shell implements these; tests substitute fakes.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/gnome_extension.h"
#include "core/json.h"
#include "core/result.h"
#include "core/screen_units.h"

namespace vantelo {

// Sends an event to every page. Callable from any thread; events of one
// emitting thread arrive in the order they were emitted.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual Status emit(std::string_view name, const Json& payload) = 0;
};

// Runs jobs on the UI thread.
class UiThread {
 public:
  virtual ~UiThread() = default;
  virtual bool is_current() const = 0;
  // Runs `job` on the UI thread and waits at most `timeout` for it to finish.
  // On the UI thread itself the job runs at once, in place. Answers done,
  // not_posted when the job could not be handed to the UI thread, or
  // timed_out when it did not finish in time (it may still run later).
  enum class Outcome { done, not_posted, timed_out };
  virtual Outcome run(const std::function<void()>& job, std::chrono::milliseconds timeout) = 0;
};

// The two auxiliary windows, found by label. All calls run on the UI thread.
enum class WindowLabel { overlay, aim };

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool exists(WindowLabel label) const = 0;
  // Top-left corner in global screen points (origin: the primary display's top-left).
  virtual Status move(WindowLabel label, double x, double y) = 0;
  // Size in device pixels, as the window system counts them.
  virtual Status resize(WindowLabel label, double w, double h) = 0;
  // Where the window lies now in global screen points, which on a scaled
  // desktop can be a pixel off what move and resize asked for, and how many
  // device pixels each pixel of its page covers.
  virtual Result<ScreenFrame> frame(WindowLabel label) const = 0;
  virtual Status set_click_through(WindowLabel label) = 0;
  virtual Status show(WindowLabel label) = 0;
  virtual Status hide(WindowLabel label) = 0;
  virtual Status focus(WindowLabel label) = 0;
  // Above every normal and full-screen window, on every workspace, skipped by
  // window cycling, taskbar and pager. Silently skipped without a native window.
  virtual void apply_overlay_level(WindowLabel label) = 0;
};

// Keeps the control page working at full pace while its window is hidden,
// minimised or covered, for as long as a token is held.
class SessionActivity {
 public:
  class Token {
   public:
    virtual ~Token() = default;  // ends the activity
  };
  virtual ~SessionActivity() = default;
  // A token for a new activity, or null when the system refuses one. UI thread.
  virtual std::unique_ptr<Token> begin() = 0;
};

// What the desktop session offers, and the desktop's own shortcut service
// where the session has one (the desktop portal on Wayland, where the window
// system's key grabs reach only X windows).
class DesktopHost {
 public:
  struct Facts {
    bool wayland = false;
    // Whether the compositor offers a layer for the overlay; nothing while unknown.
    std::optional<bool> layer_shell;
    // Whether the desktop binds the keys (through its own dialog).
    bool portal_shortcuts = false;
    // On GNOME under Wayland, what became of Vantelo's Shell extension at
    // start; nothing elsewhere.
    std::optional<ExtensionState> gnome_extension;
  };
  virtual ~DesktopHost() = default;
  virtual Facts facts() const = 0;
  // The keys the control page registered with `set_hotkeys`, in canonical
  // text: the host's arm and pulse, or the guest's escape key alone (pulse
  // nothing). The desktop's service offers them as the preferred triggers.
  virtual void offer_keys(const std::string& arm, const std::optional<std::string>& pulse) = 0;
};

}  // namespace vantelo
