#pragma once
// The overlay window: a transparent, click-through widget over one display
// that draws the control page's marks itself. It repaints only the areas the
// frame planner names, runs a frame per display refresh only while something
// moves, and sleeps without a timer when nothing is left to change.
#include <QTimer>
#include <QWidget>
#include <string>

#include "commands/command_context.h"
#include "core/result.h"
#include "overlay/frame_plan.h"
#include "overlay/scene.h"

namespace vantelo::shell {

class OverlayWindow final : public QWidget, public MarkSink {
 public:
  OverlayWindow();

  // UI thread only.
  void mark(Mark kind, const Json& payload) override;
  void wisps(const Json& payloads) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Advances the scene to now, asks for the changed areas to be painted and
  // schedules the next frame.
  void run_frame();
  // Whether the mark changed the scene.
  bool apply(Mark kind, const Json& payload, overlay::Millis now);
  // With the frame log asked for: when wisp marks came, and where the armed wisps are headed.
  void log_mark(overlay::Millis now) const;
  // Shows what the marks just applied changed.
  void show_marks(overlay::Millis now);
  void schedule(const overlay::FramePlan& plan, overlay::Millis now);
  // After the pixels were lost: everything is painted again.
  void repaint_all();
  // ", wisp target {x},{y}; {x},{y}..." (window pixels), one per armed wisp,
  // or nothing while none is armed.
  std::string headed_text() const;

  overlay::Scene scene_;
  overlay::FramePlanner planner_;
  // The time the scene was last advanced to, which paints show.
  overlay::Millis painted_at_ = 0;
  // One frame per display refresh while animating.
  QTimer refresh_;
  // The next change nobody has to cause (a caret blink, a note's fade).
  QTimer wake_;
  // Set from VANTELO_OVERLAY_FRAME_LOG: logs when each wisp mark came and
  // when each frame's pixels went out, on the monotonic clock, for the
  // latency benchmarks.
  bool log_frames_ = false;
};

// Makes the window's native window, hidden and click-through before it is
// ever shown. Fails when the window system refuses one.
Status create_native_overlay(OverlayWindow& window);

}  // namespace vantelo::shell
