/*
 * Keeps an aim box fixed to a followed window by storing it as fractions of the window's box and
 * placing it again whenever the window reports in. AimFollower keeps the last presence, title and
 * placed box, so it emits an update only when something shown to the user changes. It stops for
 * good once the window is gone.
 */
#include "platform/window_follow.h"

namespace vantelo::platform {

// Grows a client box by the frame on each side. A client at (100,50) sized 800x600, with left 2,
// right 2, top 30 and bottom 2, gives (98,20) sized 804x632.
Box framed(const Box& client, const FrameExtents& extents) {
  return {client.x - extents.left, client.y - extents.top, client.w + extents.left + extents.right,
          client.h + extents.top + extents.bottom};
}

std::optional<std::uint64_t> window_at(const std::vector<StackedWindow>& stack, Point point) {
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (it->frame.contains(point)) {
      // A window of ours or a dock above the call window does not hide it
      // from the box: look on down the stack.
      if (it->eligible) return it->id;
    }
  }
  return std::nullopt;
}

std::optional<BoxFractions> fractions_in(const Box& box, const Box& window) {
  // Zero, negative or NaN sizes give nullopt. Example: box (150,100) 200x100 in window (100,50)
  // 1000x500 gives x 0.05, y 0.1, w 0.2, h 0.2. box_at turns these fractions back into that box.
  if (!(window.w > 0) || !(window.h > 0)) return std::nullopt;
  return BoxFractions{(box.x - window.x) / window.w, (box.y - window.y) / window.h, box.w / window.w, box.h / window.h};
}

Box box_at(const BoxFractions& fractions, const Box& window) {
  return {window.x + fractions.x * window.w, window.y + fractions.y * window.h, fractions.w * window.w,
          fractions.h * window.h};
}

FollowView follow_view(WindowPresence presence, std::string_view title) {
  switch (presence) {
    case WindowPresence::shown: return {"followed", "Following " + std::string(title), false};
    case WindowPresence::hidden: return {"hidden", "The call window is hidden — pointing paused", true};
    case WindowPresence::gone: break;
  }
  return {"gone", "The call window is gone — set the aim area again", true};
}

AimFollower::AimFollower(BoxFractions fractions, std::string title) : fractions_(fractions), title_(std::move(title)) {}

std::optional<AimFollower::Update> AimFollower::report(WindowPresence presence, const Box& window,
                                                       std::string_view title) {
  // Gone is final: every later report is ignored.
  if (presence_ == WindowPresence::gone) return std::nullopt;
  // An empty title never replaces a known one.
  const bool title_changed = !title.empty() && title != title_;
  if (title_changed) title_ = std::string(title);
  std::optional<Box> area;
  // A window without a size (being mapped) says nothing of where the box goes.
  if (presence == WindowPresence::shown && window.w > 0 && window.h > 0) {
    const Box placed = box_at(fractions_, window);
    // area is set only when the placed box moved or changed size. area_ keeps the last placement
    // to compare against.
    if (placed != area_) area = placed;
    area_ = placed;
  }
  const bool presence_changed = presence != presence_;
  presence_ = presence;
  // A title change on its own brings an update only while the window is shown.
  if (!presence_changed && !area && !(title_changed && presence == WindowPresence::shown)) return std::nullopt;
  return Update{follow_view(presence, title_), area};
}

}  // namespace vantelo::platform
