/*
 * Puts a helper process between the program and a base Platform: once the helper reports a layer
 * shell and its outputs, the overlay, the pointer area, pointer readings, click counts and the
 * display list come from the helper, and the base platform answers the rest. Helper lines arrive
 * through on_line, which decodes them and applies them under mutex_ through handle. Every change,
 * from the helper or from a caller, ends in reconcile_locked, which starts or stops the base
 * cursor stream and sends show, hide and pointer lines only when they differ from what was last
 * sent. Methods ending in _locked expect mutex_ to be held. Sample handlers and the base modifier
 * query run with the lock released.
 */
#include "platform/layer_session.h"

#include <type_traits>
#include <utility>

#include "log/log.h"
#include "platform/layer_outputs.h"

namespace vantelo::platform {

LayerSession::LayerSession(Platform& base, Sender send) : base_(base), send_(std::move(send)) {}

// Stopping the stream here makes reconcile_locked stop a base cursor stream it started and clear
// the pointer area sent to the helper.
LayerSession::~LayerSession() { stop_cursor_stream(); }

// Returns the reason for a malformed line so the caller can log it, and nothing otherwise. A
// sample is built under the lock, its modifiers are read without the lock, and the lock is taken
// again before delivery. The handler then runs without the lock, so it can call back into this
// session.
std::optional<std::string> LayerSession::on_line(std::string_view line) {
  const layer::HelperMessage message = layer::decode_helper_line(line);
  if (const auto* malformed = std::get_if<layer::Malformed>(&message)) return malformed->reason;
  std::optional<CursorSample> sample;
  SampleHandler handler;
  {
    std::lock_guard lock(mutex_);
    handle(message);
    const auto* pointer = std::get_if<layer::PointerEvent>(&message);
    // A reading only counts while a pointer area has been sent; any reading from before then
    // belongs to no current surface.
    if (pointer && pointer->reading && streaming_ && active_locked() && pointer_sent_) {
      CursorSample next;
      next.position = to_global(pointer->reading->position, origin_);
      next.clicks = pointer->reading->clicks;
      next.side = pointer->reading->side;
      sample = next;
      // Copied so that it can still run after the lock is released, even if stop_cursor_stream
      // clears handler_ in the meantime.
      handler = handler_;
    }
  }
  if (!sample || !handler) return std::nullopt;
  // The helper reads no keys (its surfaces never take the keyboard), so the
  // modifiers come from the window system, outside the lock: it is a round trip.
  sample->modifiers = base_.modifiers();
  {
    std::lock_guard lock(mutex_);
    // The stream may have stopped while the lock was released. sample_changed drops repeats, so
    // the handler sees only changes. last_sample_ is stored before the handler runs.
    if (!streaming_ || !sample_changed(last_sample_, *sample)) return std::nullopt;
    last_sample_ = sample;
  }
  handler(*sample);
  return std::nullopt;
}

void LayerSession::handle(const layer::HelperMessage& message) {
  std::visit(
      [this](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, layer::Ready>) {
          // A Ready comes from a fresh helper that knows nothing, so both "sent" marks are cleared
          // and reconcile_locked sends everything again.
          ready_ = true;
          layer_shell_ = m.layer_shell;
          overlay_sent_ = false;
          pointer_sent_.reset();
          if (!m.layer_shell) {
            // refused_ is never cleared in this code, so from here wants_helper() and
            // layer_shell() both answer false.
            refused_ = true;
            logging::warn(
                "layer: this compositor offers no layer shell; the overlay stays an X window, which native "
                "windows under it do not see clicks through");
          } else {
            logging::info("layer: ready with a layer shell");
            refresh_origin_locked();
          }
          reconcile_locked();
        } else if constexpr (std::is_same_v<M, layer::Outputs>) {
          // The list is replaced whole; reconcile may then send the first show or move the overlay
          // to another output.
          outputs_ = m.list;
          refresh_origin_locked();
          logging::info("layer: " + std::to_string(outputs_.size()) + " output(s)");
          reconcile_locked();
        } else if constexpr (std::is_same_v<M, layer::OverlayShown>) {
          logging::info(std::string("layer: overlay ") + (m.shown ? "shown" : "hidden"));
        } else if constexpr (std::is_same_v<M, layer::PointerEvent>) {
          // An event without a reading clears pointer_, so cursor_location reports nothing rather
          // than a stale place. clicks_ keeps the last known counts.
          pointer_ = m.reading;
          if (m.reading) clicks_ = m.reading->clicks;
        } else if constexpr (std::is_same_v<M, layer::HelperError>) {
          logging::warn("layer: " + m.message);
        } else if constexpr (std::is_same_v<M, layer::UnknownMessage>) {
          // A newer helper's message; nothing here depends on it.
        } else if constexpr (std::is_same_v<M, layer::Malformed>) {
          // Answered to the caller before this, which logs it.
        }
      },
      message);
}

void LayerSession::refresh_origin_locked() { origin_ = layout_origin(outputs_, base_.screen_origin()); }

void LayerSession::send_locked(layer::Outgoing line) {
  // With no sender, lines are dropped.
  if (send_) send_(std::move(line));
}

void LayerSession::reconcile_locked() {
  const bool active = active_locked();

  // The base stream runs only while streaming and not active; while active, samples come from the
  // helper's pointer events in on_line.
  const bool want_base_stream = streaming_ && !active;
  if (want_base_stream && !base_streaming_) {
    // On failure base_streaming_ stays false, so the next reconcile tries again.
    if (auto started = base_.start_cursor_stream(handler_); !started)
      logging::error(started.error());
    else
      base_streaming_ = true;
  } else if (!want_base_stream && base_streaming_) {
    base_.stop_cursor_stream();
    base_streaming_ = false;
  }
  // Where to show anything is known once the outputs are: the helper lists
  // them at start, and a show before that would land on its first output.
  if (!active || outputs_.empty()) return;

  if (overlay_area_) {
    // Also again when the outputs change under it, or arrive after ready.
    auto output = output_under(outputs_, origin_, *overlay_area_);
    // For example, an overlay area that moves from one output's region into another's gives a
    // different output, and the show is sent again.
    if (!overlay_sent_ || output != overlay_output_) {
      send_locked(layer::kept_line(layer::overlay_show_line(output)));
      overlay_sent_ = true;
      overlay_output_ = std::move(output);
    }
  } else if (overlay_sent_) {
    // A hide goes out only after a show has been sent.
    send_locked(layer::kept_line(layer::overlay_hide_line()));
    overlay_sent_ = false;
  }

  std::optional<PlainRect> pointer_rect;
  // Stopping the stream or clearing pointer_area_ makes pointer_rect empty; it then differs from
  // what was sent, so an empty pointer line hides the surface.
  if (streaming_ && pointer_area_) pointer_rect = to_layout(*pointer_area_, origin_);
  if (pointer_rect != pointer_sent_) {
    send_locked(layer::kept_line(layer::pointer_line(pointer_rect)));
    pointer_sent_ = pointer_rect;
    // No reading comes once the surface is hidden, so the last one is dropped.
    if (!pointer_rect) pointer_.reset();
  }
}

// False when refused or abandoned, the helper's answer once it is ready, and nothing while that
// answer is still awaited.
std::optional<bool> LayerSession::layer_shell() const {
  std::lock_guard lock(mutex_);
  if (refused_ || abandoned_) return false;
  if (ready_) return layer_shell_;
  return std::nullopt;
}

// Forgets everything learned from the helper. With outputs_ empty, reconcile sends nothing to the
// helper until a new helper lists its outputs.
void LayerSession::lose_helper_locked() {
  ready_ = false;
  layer_shell_ = false;
  outputs_.clear();
  pointer_.reset();
  overlay_sent_ = false;
  pointer_sent_.reset();
  // Cleared so that the first sample through a new helper is delivered even when it equals the
  // last one.
  last_sample_.reset();
  reconcile_locked();
}

void LayerSession::on_helper_gone() {
  std::lock_guard lock(mutex_);
  lose_helper_locked();
}

void LayerSession::on_helper_abandoned() {
  std::lock_guard lock(mutex_);
  // Permanent: wants_helper() stays false from here on.
  abandoned_ = true;
  lose_helper_locked();
}

bool LayerSession::wants_helper() const {
  std::lock_guard lock(mutex_);
  return !refused_ && !abandoned_;
}

bool LayerSession::active() const {
  std::lock_guard lock(mutex_);
  return active_locked();
}

void LayerSession::apply_overlay_level(std::uintptr_t native_window) { base_.apply_overlay_level(native_window); }

std::optional<Point> LayerSession::cursor_location() {
  {
    std::lock_guard lock(mutex_);
    // While active, a missing helper reading means nothing is known; the base platform is never
    // asked instead.
    if (active_locked()) {
      // Off the pointer surface the helper cannot see the pointer, and an
      // old reading must not pass for a current one.
      if (!pointer_ || !pointer_sent_) return std::nullopt;
      return to_global(pointer_->position, origin_);
    }
  }
  return base_.cursor_location();
}

Modifiers LayerSession::modifiers() { return base_.modifiers(); }

ClickCounts LayerSession::clicks() {
  {
    std::lock_guard lock(mutex_);
    // The counts from the helper's last reading.
    if (active_locked()) return clicks_;
  }
  return base_.clicks();
}

Status LayerSession::start_cursor_stream(SampleHandler on_sample) {
  std::lock_guard lock(mutex_);
  // A second start keeps the first handler and still reports success.
  if (streaming_) return Status::success();
  streaming_ = true;
  handler_ = std::move(on_sample);
  last_sample_.reset();
  // A failure to start the base stream is logged in reconcile and not returned.
  reconcile_locked();
  return Status::success();
}

void LayerSession::stop_cursor_stream() {
  std::lock_guard lock(mutex_);
  streaming_ = false;
  handler_ = nullptr;
  reconcile_locked();
}

std::optional<Shortcut> LayerSession::parse_shortcut(std::string_view text) const { return base_.parse_shortcut(text); }
Status LayerSession::register_shortcut(const Shortcut& shortcut) { return base_.register_shortcut(shortcut); }
Status LayerSession::unregister_shortcuts() { return base_.unregister_shortcuts(); }
void LayerSession::install_shortcut_handler(ShortcutHandler handler) {
  base_.install_shortcut_handler(std::move(handler));
}

std::optional<std::vector<DisplayInfo>> LayerSession::displays() {
  {
    std::lock_guard lock(mutex_);
    if (active_locked() && !outputs_.empty()) {
      // The X primary may have moved since the helper last spoke.
      refresh_origin_locked();
      // Coordinates are converted with the freshly computed origin_.
      return describe_outputs(outputs_, origin_);
    }
  }
  return base_.displays();
}

std::optional<Point> LayerSession::screen_origin() { return base_.screen_origin(); }

bool LayerSession::overlay_available() { return active(); }

void LayerSession::show_overlay(const PlainRect& area) {
  std::lock_guard lock(mutex_);
  // Stored even before outputs arrive; reconcile sends the show once they do.
  overlay_area_ = area;
  reconcile_locked();
}

void LayerSession::hide_overlay() {
  std::lock_guard lock(mutex_);
  overlay_area_.reset();
  reconcile_locked();
}

bool LayerSession::forward_overlay_event(std::string_view name, const Json& payload) {
  std::lock_guard lock(mutex_);
  // Events reach the helper only after a show has gone out. False tells the caller it was not
  // forwarded.
  if (!active_locked() || !overlay_sent_) return false;
  send_locked(layer::event_outgoing(name, payload));
  return true;
}

void LayerSession::set_pointer_area(const std::optional<PlainRect>& area) {
  std::optional<CursorSample> last;
  SampleHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Disarming hides the surface, after which no reading comes; the page
    // marks the end of pointing on the sample after disarming, so the last
    // reading, still current, is handed over once more.
    if (!area && streaming_ && active_locked() && pointer_sent_ && pointer_ && last_sample_) {
      last = last_sample_;
      handler = handler_;
    }
    pointer_area_ = area;
    reconcile_locked();
  }
  if (last && handler) handler(*last);
}

}  // namespace vantelo::platform
