#include "overlay/scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "overlay/constants.h"

namespace vantelo::overlay {
namespace {

double clamp_unit(double value) { return std::clamp(value, 0.0, 1.0); }

// A field that is exactly the number `wanted` (1 and 1.0 both count, as in
// the sending page's strict comparison).
bool is_number(const Json& payload, const char* key, double wanted) {
  const auto it = payload.find(key);
  return it != payload.end() && it->is_number() && it->get<double>() == wanted;
}

std::optional<double> finite_number(const Json& payload, const char* key) {
  const auto it = payload.find(key);
  if (it == payload.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

const std::string* string_field(const Json& payload, const char* key) {
  const auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Fractions of the viewport -> pixels, or nothing when the payload has no
// usable position.
std::optional<Point> place_of(const Json& payload, double width, double height) {
  if (!payload.is_object()) return std::nullopt;
  const auto x = finite_number(payload, "x");
  const auto y = finite_number(payload, "y");
  if (!x || !y) return std::nullopt;
  return Point{clamp_unit(*x) * width, clamp_unit(*y) * height};
}

}  // namespace

Scene::Scene(TextWidth measure) : measure_(std::move(measure)) {}

void Scene::set_viewport(double width, double height) {
  width_ = width;
  height_ = height;
}

bool Scene::apply_wisp(const Json& payload) {
  const auto place = place_of(payload, width_, height_);
  if (!place) return false;
  target_ = place;
  armed_ = is_number(payload, "a", 1);
  // First sighting, or moving a wisp that is fully faded out: no slide across
  // the screen.
  if (!position_ || (!armed_ && visibility_ == 0)) position_ = place;
  return true;
}

bool Scene::apply_pulse(const Json& payload, Millis now) {
  const auto place = place_of(payload, width_, height_);
  if (!place) return false;
  pulses_.push_back(Pulse{*place, is_number(payload, "b", 2), now});
  if (pulses_.size() > static_cast<std::size_t>(kPulseCap)) {
    pulses_.erase(pulses_.begin(), pulses_.end() - kPulseCap);
  }
  return true;
}

bool Scene::apply_text(const Json& payload, Millis now) {
  if (!payload.is_object()) return false;
  const std::string* id = string_field(payload, "m");
  const std::string* text = string_field(payload, "s");
  if (!id || !text) return false;
  const bool end = is_number(payload, "end", 1);
  auto existing = std::find_if(notes_.begin(), notes_.end(), [&](const Note& note) { return note.id == *id; });
  if (end && text->empty()) {
    // Removal needs no position: the sender may not have one any more. A note
    // that existed kept the loop running, so the next frame drops it from view.
    if (existing != notes_.end()) notes_.erase(existing);
    return false;
  }
  const auto place = place_of(payload, width_, height_);
  if (!place) return false;

  Note note{*id, *place, split_lines(*text), {}, is_number(payload, "keep", 1), end, now, ++next_version_};
  note.line_widths.reserve(note.lines.size());
  for (const auto& line : note.lines) note.line_widths.push_back(measure_ ? measure_(line) : 0);
  // Re-setting an existing id keeps its place in the order, so the cap
  // removes the note that arrived first, not the one updated least recently.
  if (existing != notes_.end()) {
    *existing = std::move(note);
  } else {
    notes_.push_back(std::move(note));
    if (notes_.size() > static_cast<std::size_t>(kNoteCap)) notes_.erase(notes_.begin());
  }
  return true;
}

bool Scene::apply_clear_marks() {
  notes_.clear();
  return true;
}

bool Scene::start_loop(Millis now) {
  if (running_) return false;
  running_ = true;
  last_frame_ = now;
  return true;
}

void Scene::resume(Millis now) {
  running_ = true;
  last_frame_ = now;
}

bool Scene::advance(Millis T) {
  // A frame stamp can precede the event that started the loop by a fraction
  // of a frame; a negative step would push the wisp away from its target.
  const double step = std::min(kFrameStepCap, std::max(0.0, T - last_frame_));
  last_frame_ = T;

  const double goal = armed_ ? 1 : 0;
  const double tau = armed_ ? kFadeInTau : kFadeOutTau;
  visibility_ += (goal - visibility_) * (1 - std::exp(-step / tau));
  if (!armed_ && visibility_ < kVisibilityFloor) visibility_ = 0;

  if (target_ && position_) {
    const double k = 1 - std::exp(-step / kFollowTau);
    position_->x += (target_->x - position_->x) * k;
    position_->y += (target_->y - position_->y) * k;
    if (visibility_ > kTrailThreshold) trail_.push_back(TrailPoint{*position_, T});
  }

  // Both lists are in arrival order, so expired entries are all at the front.
  const auto trail_kept = std::find_if(trail_.begin(), trail_.end(),
                                       [&](const TrailPoint& point) { return !(T - point.time > kTrailLife); });
  trail_.erase(trail_.begin(), trail_kept);
  const auto pulses_kept =
      std::find_if(pulses_.begin(), pulses_.end(), [&](const Pulse& pulse) { return !(T - pulse.time > kPulseLife); });
  pulses_.erase(pulses_.begin(), pulses_kept);

  std::erase_if(notes_, [&](const Note& note) { return note.end && !note.keep && T - note.time > kNoteLife; });

  // An armed wisp is alive even at visibility 0: a frame stamped no later
  // than the event that woke the loop applies no time, and stopping there
  // would leave the wisp invisible until the next event.
  const bool alive =
      visibility_ != 0 || (armed_ && position_) || !trail_.empty() || !pulses_.empty() || !notes_.empty();
  if (!alive) running_ = false;
  return alive;
}

}  // namespace vantelo::overlay
