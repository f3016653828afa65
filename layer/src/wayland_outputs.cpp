/*
 * Keeps a live list of the compositor's outputs on a Wayland connection of its own. start
 * connects, listens on the registry and makes three round-trips so that globals, wl_output
 * properties and xdg-output properties are all in. watch then feeds later events through a socket
 * notifier. Each wl_output gets an OutputState that the listener callbacks fill; a done event
 * marks it ready and calls committed, which rebuilds the OutputInfo list and signals changed only
 * when it differs from the last one.
 */
#include "wayland_outputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "output_scale.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace vantelo::layer {

// One wl_output and what its events told so far. `ready` once the first
// atomic set of its properties is done.
struct OutputState {
  // Reached from the C callbacks, which only receive the state pointer.
  WaylandOutputs* owner = nullptr;
  // The registry name, used to find the output on removal and as its fallback name.
  unsigned global = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  std::string name;
  int x = 0;
  int y = 0;
  int logical_w = 0;
  int logical_h = 0;
  // The current mode in pixels; together with the logical width and rotation it feeds
  // output_scale.
  int mode_w = 0;
  int mode_h = 0;
  bool rotated = false;
  bool ready = false;

  // Release is a request the compositor sees; older bound versions only have the client-side
  // destroy.
  ~OutputState() {
    if (xdg) zxdg_output_v1_destroy(xdg);
    if (output) {
      if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output);
      else
        wl_output_destroy(output);
    }
  }
};

struct OutputCallbacks {
  static OutputState& state(void* data) { return *static_cast<OutputState*>(data); }

  static void geometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                       int32_t transform) {
    state(data).rotated = transform % 2 == 1;  // 90, 270 and their flipped forms
  }
  static void mode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
    // Only the current mode counts; other advertised modes are ignored.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    state(data).mode_w = w;
    state(data).mode_h = h;
  }
  static void output_done(void* data, wl_output*) {
    auto& output = state(data);
    output.ready = true;
    // Each done rebuilds the list, and committed compares it with the last one, so repeated dones
    // with nothing new signal nothing.
    output.owner->committed();
  }
  static void scale(void*, wl_output*, int32_t) {}
  static void name(void* data, wl_output*, const char* text) {
    // xdg-output's name always overwrites, so it wins whichever arrives first; this one fills in
    // only when no name is known yet.
    if (state(data).name.empty()) state(data).name = text;
  }
  static void description(void*, wl_output*, const char*) {}

  static void logical_position(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    state(data).x = x;
    state(data).y = y;
  }
  static void logical_size(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
    state(data).logical_w = w;
    state(data).logical_h = h;
  }
  // Before version 3 of xdg-output its own done ends a set of changes.
  static void xdg_done(void* data, zxdg_output_v1*) {
    auto& output = state(data);
    // From version 3, the wl_output done in output_done marks the set complete instead.
    if (output.owner->xdg_version_ >= 3) return;
    output.ready = true;
    output.owner->committed();
  }
  static void xdg_name(void* data, zxdg_output_v1*, const char* text) { state(data).name = text; }
  static void xdg_description(void*, zxdg_output_v1*, const char*) {}

  static void global(void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t version) {
    auto* self = static_cast<WaylandOutputs*>(data);
    // The layer shell is only noted, never bound here.
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) {
      self->layer_shell_ = true;
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
      self->add_output(id, version);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && self->xdg_manager_ == nullptr) {
      // Bound at most at version 3, and only once: a second manager global is ignored.
      self->xdg_version_ = std::min(version, 3u);
      self->xdg_manager_ = static_cast<zxdg_output_manager_v1*>(
          wl_registry_bind(registry, id, &zxdg_output_manager_v1_interface, self->xdg_version_));
      // Outputs bound before the manager appeared get their xdg objects now.
      for (auto& output : self->outputs_) self->watch_xdg(*output);
    }
  }
  static void global_remove(void* data, wl_registry*, uint32_t id) {
    static_cast<WaylandOutputs*>(data)->remove_global(id);
  }
};

namespace {

const wl_output_listener kOutputListener{OutputCallbacks::geometry,    OutputCallbacks::mode,
                                         OutputCallbacks::output_done, OutputCallbacks::scale,
                                         OutputCallbacks::name,        OutputCallbacks::description};
const zxdg_output_v1_listener kXdgListener{OutputCallbacks::logical_position, OutputCallbacks::logical_size,
                                           OutputCallbacks::xdg_done, OutputCallbacks::xdg_name,
                                           OutputCallbacks::xdg_description};
const wl_registry_listener kRegistryListener{OutputCallbacks::global, OutputCallbacks::global_remove};

}  // namespace

WaylandOutputs::WaylandOutputs(QObject* parent) : QObject(parent) {}

WaylandOutputs::~WaylandOutputs() {
  // The notifier goes first so no dispatch runs during teardown; the output proxies go before the
  // manager, registry and display they came from.
  notifier_.reset();
  outputs_.clear();
  if (xdg_manager_) zxdg_output_manager_v1_destroy(xdg_manager_);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) wl_display_disconnect(display_);
}

Status WaylandOutputs::start() {
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) return error_with_context("wayland: cannot connect to the compositor", std::strerror(errno));
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then the outputs' first properties, then xdg-output's.
  for (int round = 0; round < 3; ++round) {
    // Any failed round-trip ends start with errno's text, and started_ stays false.
    if (wl_display_roundtrip(display_) < 0)
      return error_with_context("wayland: reading the compositor's outputs", std::strerror(errno));
  }
  // Until here committed returns early, so dones seen during the round-trips signal nothing; last_
  // becomes the baseline.
  started_ = true;
  last_ = outputs();
  return Status::success();
}

void WaylandOutputs::watch() {
  notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &WaylandOutputs::dispatch);
  // Events read while Qt started are waiting in the queue already.
  dispatch_pending();
}

std::vector<OutputInfo> WaylandOutputs::outputs() const {
  std::vector<OutputInfo> list;
  for (const auto& output : outputs_) {
    // An output not yet done, or whose logical size has not arrived, is left out until a later
    // done.
    if (!output->ready || output->logical_w <= 0 || output->logical_h <= 0) continue;
    // Every output gets a name, even from a compositor too old to give one
    // (xdg-output before version 2 and wl_output before 4): the registry's
    // number for it, which lasts as long as the output.
    std::string name = output->name.empty() ? "wayland-output-" + std::to_string(output->global) : output->name;
    list.push_back({std::move(name), double(output->x), double(output->y), double(output->logical_w),
                    double(output->logical_h),
                    output_scale(output->mode_w, output->mode_h, output->logical_w, output->rotated)});
  }
  return list;
}

void WaylandOutputs::add_output(unsigned global, unsigned version) {
  auto state = std::make_unique<OutputState>();
  state->owner = this;
  state->global = global;
  state->output =
      static_cast<wl_output*>(wl_registry_bind(registry_, global, &wl_output_interface, std::min(version, 4u)));
  wl_output_add_listener(state->output, &kOutputListener, state.get());
  watch_xdg(*state);
  // The listener data is the heap OutputState, whose address stays put when outputs_ grows.
  outputs_.push_back(std::move(state));
}

void WaylandOutputs::watch_xdg(OutputState& output) {
  if (xdg_manager_ == nullptr || output.xdg != nullptr) return;
  output.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_manager_, output.output);
  zxdg_output_v1_add_listener(output.xdg, &kXdgListener, &output);
}

void WaylandOutputs::remove_global(unsigned global) {
  const auto gone = std::remove_if(outputs_.begin(), outputs_.end(),
                                   [global](const auto& output) { return output->global == global; });
  // A removed global that is not an output changes nothing and signals nothing.
  if (gone == outputs_.end()) return;
  outputs_.erase(gone, outputs_.end());
  // Erasing runs ~OutputState on the proxies; committed then drops the output from the reported
  // list.
  committed();
}

void WaylandOutputs::committed() {
  if (!started_) return;
  auto now = outputs();
  // Equality covers every field, scale included, so a scale change alone is enough to signal.
  if (now == last_) return;
  last_ = std::move(now);
  Q_EMIT changed();
}

void WaylandOutputs::dispatch_pending() {
  // Handles only events already queued, without reading the socket, then sends any requests the
  // handlers made.
  wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
}

void WaylandOutputs::dispatch() {
  // A failure in either call disables the notifier so it stops firing on a dead socket; errno
  // gives the reason.
  if (wl_display_dispatch(display_) < 0 || wl_display_flush(display_) < 0) {
    notifier_->setEnabled(false);
    Q_EMIT lost(QString("wayland: the compositor closed the connection: ") + std::strerror(errno));
  }
}

}  // namespace vantelo::layer
