#pragma once
// The main process's side of the layer helper: what the helper said (ready,
// outputs, the pointer over its pointer surface), what the program wants shown
// (the overlay, the pointer surface), and the choice between the helper's
// readings and the window system's. As a Platform it stands in front of the
// X11 one: while a helper with a layer shell runs, pointer readings and the
// display list come from the helper; otherwise every call goes through
// unchanged, so an X11 session, a helper that cannot start and a compositor
// without a layer shell all take the X11 road.
//
// The helper's side (on_line, on_helper_*) and the LayerSurfaces calls run on
// the UI thread, which owns the helper's process and writes to it through
// `send`. The Platform calls are safe from any thread.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/layer_outbox.h"
#include "platform/layer_protocol.h"
#include "platform/layer_surfaces.h"
#include "platform/platform.h"

namespace vantelo::platform {

class LayerSession final : public Platform, public LayerSurfaces {
 public:
  // Writes one protocol line to the running helper; dropped when none runs.
  using Sender = std::function<void(layer::Outgoing line)>;

  LayerSession(Platform& base, Sender send);
  ~LayerSession() override;
  LayerSession(const LayerSession&) = delete;
  LayerSession& operator=(const LayerSession&) = delete;

  // One line the helper wrote, without its line feed. Answers why it could
  // not be read, or nothing for a message; the caller logs the reason, at a
  // rate a helper that writes nothing else cannot flood the log with.
  std::optional<std::string> on_line(std::string_view line);
  // The helper's process ended: its surfaces went with it, and until a new
  // one is ready every reading comes from the window system again.
  void on_helper_gone();
  // No helper will be started again.
  void on_helper_abandoned();
  // Whether a helper that ended is worth starting again: not once one said
  // that the compositor has no layer shell, nor once abandoned.
  bool wants_helper() const;
  // A helper with a layer shell is ready.
  bool active() const;
  // Whether the compositor gives the overlay a layer of its own: true once a
  // helper said so, false once one said it has none or none can run, nothing
  // while no helper has answered yet.
  std::optional<bool> layer_shell() const;

  // Platform: the helper's readings while active, the base's otherwise.
  void apply_overlay_level(std::uintptr_t native_window) override;
  std::optional<Point> cursor_location() override;
  Modifiers modifiers() override;
  ClickCounts clicks() override;
  Status start_cursor_stream(SampleHandler on_sample) override;
  void stop_cursor_stream() override;
  std::optional<Shortcut> parse_shortcut(std::string_view text) const override;
  Status register_shortcut(const Shortcut& shortcut) override;
  Status unregister_shortcuts() override;
  void install_shortcut_handler(ShortcutHandler handler) override;
  std::optional<std::vector<DisplayInfo>> displays() override;
  std::optional<Point> screen_origin() override;

  // LayerSurfaces
  bool overlay_available() override;
  void show_overlay(const PlainRect& area) override;
  void hide_overlay() override;
  bool forward_overlay_event(std::string_view name, const Json& payload) override;
  void set_pointer_area(const std::optional<PlainRect>& area) override;

 private:
  bool active_locked() const { return ready_ && layer_shell_ && !abandoned_; }
  void handle(const layer::HelperMessage& message);
  void refresh_origin_locked();
  // Brings the cursor stream's source and the helper's surfaces in line with
  // what is wanted and who can deliver it.
  void reconcile_locked();
  void send_locked(layer::Outgoing line);
  void lose_helper_locked();

  Platform& base_;
  Sender send_;
  mutable std::mutex mutex_;

  // What the helper said.
  bool ready_ = false;
  bool layer_shell_ = false;
  bool refused_ = false;    // a helper said the compositor has no layer shell
  bool abandoned_ = false;  // no helper will run again
  std::vector<layer::Output> outputs_;
  Point origin_;
  std::optional<layer::PointerReading> pointer_;  // over the pointer surface now
  ClickCounts clicks_;                            // the helper's last press counts

  // What the program wants.
  std::optional<PlainRect> overlay_area_;  // the overlay is wanted over this
  std::optional<PlainRect> pointer_area_;  // armed over this
  bool streaming_ = false;
  SampleHandler handler_;

  // What the running helper and the base were told.
  bool overlay_sent_ = false;
  std::optional<std::string> overlay_output_;  // the output the last show named
  std::optional<PlainRect> pointer_sent_;
  bool base_streaming_ = false;
  std::optional<CursorSample> last_sample_;
};

}  // namespace vantelo::platform
