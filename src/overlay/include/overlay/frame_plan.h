#pragma once
// What a window does with a frame: which areas to repaint and when the next
// frame is due. The scene changes continuously (visibility creeps toward 1,
// a kept note keeps the loop running), but the picture does not: a frame is
// painted only where a mark's drawn form changed, and a window with nothing
// moving sleeps until the next event or the next scheduled change (a caret
// blink, the start of a note's fade).
#include <optional>
#include <string>
#include <vector>

#include "overlay/picture.h"
#include "overlay/scene.h"

namespace vantelo::overlay {

struct FramePlan {
  // Areas whose pixels differ from the last painted frame: each mark that
  // changed, where it was and where it is now, padded for antialiasing and
  // line widths. Empty when no pixel changes. Round them outwards to whole
  // pixels (QRectF::toAlignedRect) before making a region of them.
  std::vector<Box> repaint;
  // True while something moves or fades: the next frame is due one display
  // refresh later.
  bool animating = false;
  // Otherwise, when the picture next changes without new input; none when it
  // never will (an idle overlay, or only kept notes and a wisp at rest).
  std::optional<Millis> wake_at;
};

// Whether a mark that arrives between two beats of a running window is
// painted at once rather than at the next beat: when the last frame is at
// least half a beat (`refresh`) old, so that one host's samples reach the
// screen as they come with no more frames than the display shows. While more
// than one wisp is armed their hosts' samples arrive out of step, and
// painting each at once would paint up to twice a beat: they wait for it.
bool paint_mark_at_once(const Scene& scene, Millis since_painted, Millis refresh);

// Keeps the picture last painted, so that each frame knows what changed.
class FramePlanner {
 public:
  // Call after scene.advance(T) (or after applying an event, with the time of
  // that event) and paint the returned areas.
  FramePlan plan(const Scene& scene, Millis T);

  // The window lost its pixels (shown again, resized): the next plan
  // repaints every mark.
  void forget_painted();

  // One drawn mark (the wisp with its glow, a trail segment, a pulse, a note
  // box with its caret): its drawn form, rounded below what could change a
  // pixel, and the area its pixels may cover.
  struct Mark {
    std::vector<long long> form;
    std::string text;  // a note's lines
    Box bounds;
  };

 private:
  std::vector<Mark> painted_;  // sorted by form
};

}  // namespace vantelo::overlay
