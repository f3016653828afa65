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

// Characters, not bytes: the strings came through a JSON parser, so they are
// valid UTF-8 and every character has one lead byte.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A name is one line of plain text: control characters would break it.
std::string one_line(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

constexpr std::size_t kIdMost = 64;
constexpr std::size_t kNameMost = 32;

struct Sent {
  Sender sender;
  bool named = false;  // `from` carried a name, perhaps an empty one
};

// Whose payload this is: the implicit sender without `from`, nothing when
// `from` is not {id: 1 to 64 characters, slot: 0 to 5, name: up to 32
// characters or left out}.
std::optional<Sent> sender_of(const Json& payload) {
  const auto from = payload.find("from");
  if (from == payload.end()) return Sent{};
  if (!from->is_object()) return std::nullopt;
  const std::string* id = string_field(*from, "id");
  if (!id || id->empty() || characters(*id) > kIdMost) return std::nullopt;
  const auto slot = finite_number(*from, "slot");
  if (!slot || *slot != std::floor(*slot) || *slot < 0 || *slot >= kSlotCount) return std::nullopt;
  Sent sent{Sender{*id, {}, static_cast<int>(*slot)}, false};
  if (const auto name = from->find("name"); name != from->end()) {
    if (!name->is_string() || characters(name->get_ref<const std::string&>()) > kNameMost) return std::nullopt;
    sent.sender.name = one_line(name->get<std::string>());
    sent.named = true;
  }
  return sent;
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

const Wisp* Scene::wisp(const std::string& sender) const {
  const auto it = std::find_if(wisps_.begin(), wisps_.end(), [&](const Wisp& w) { return w.sender == sender; });
  return it == wisps_.end() ? nullptr : &*it;
}

double Scene::measured(const std::string& text) const { return measure_ ? measure_(text) : 0; }

void Scene::make_room_for_a_sender() {
  if (wisps_.size() < static_cast<std::size_t>(kSenderCap)) return;
  // The oldest wisp that shows nothing goes first; only a room over its
  // members' limit would take one still in view.
  const auto shows_nothing = [](const Wisp& w) { return !w.armed && w.visibility == 0 && w.trail.empty(); };
  auto gone = std::find_if(wisps_.begin(), wisps_.end(), shows_nothing);
  wisps_.erase(gone != wisps_.end() ? gone : wisps_.begin());
}

bool Scene::apply_wisp(const Json& payload) {
  const auto place = place_of(payload, width_, height_);
  if (!place) return false;
  const auto sent = sender_of(payload);
  if (!sent) return false;
  auto it = std::find_if(wisps_.begin(), wisps_.end(), [&](const Wisp& w) { return w.sender == sent->sender.id; });
  if (it == wisps_.end()) {
    make_room_for_a_sender();
    it = wisps_.insert(wisps_.end(), Wisp{});
    it->sender = sent->sender.id;
    it->label_width = measured(kUnnamedSender);
  }
  Wisp& wisp = *it;
  wisp.slot = sent->sender.slot;
  if (sent->named && sent->sender.name != wisp.name) {
    wisp.name = sent->sender.name;
    wisp.label_width = measured(wisp.name.empty() ? kUnnamedSender : wisp.name);
  }
  wisp.target = place;
  wisp.armed = is_number(payload, "a", 1);
  // First sighting, or moving a wisp that is fully faded out: no slide across
  // the screen.
  if (!wisp.position || (!wisp.armed && wisp.visibility == 0)) wisp.position = place;
  return true;
}

bool Scene::apply_pulse(const Json& payload, Millis now) {
  const auto place = place_of(payload, width_, height_);
  if (!place) return false;
  const auto sent = sender_of(payload);
  if (!sent) return false;
  pulses_.push_back(Pulse{*place, is_number(payload, "b", 2), now, sent->sender.id, sent->sender.slot});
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
  const auto sent = sender_of(payload);
  if (!sent) return false;
  const Sender& sender = sent->sender;
  const bool end = is_number(payload, "end", 1);
  auto existing = std::find_if(notes_.begin(), notes_.end(),
                               [&](const Note& note) { return note.sender == sender.id && note.id == *id; });
  if (end && text->empty()) {
    // Removal needs no position: the sender may not have one any more. A note
    // that existed kept the loop running, so the next frame drops it from view.
    if (existing != notes_.end()) notes_.erase(existing);
    return false;
  }
  const auto place = place_of(payload, width_, height_);
  if (!place) return false;

  Note note{sender.id,
            sender.slot,
            sender.name,
            sender.name.empty() ? 0 : measured(sender.name),
            *id,
            *place,
            split_lines(*text),
            {},
            is_number(payload, "keep", 1),
            end,
            now,
            ++next_version_};
  note.line_widths.reserve(note.lines.size());
  for (const auto& line : note.lines) note.line_widths.push_back(measured(line));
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

bool Scene::apply_clear_marks(const Json& payload) {
  if (payload.is_null() || (payload.is_object() && !payload.contains("from"))) {
    notes_.clear();
    return true;
  }
  if (!payload.is_object()) return false;
  const auto sent = sender_of(payload);
  if (!sent) return false;
  std::erase_if(notes_, [&](const Note& note) { return note.sender == sent->sender.id; });
  return true;
}

bool Scene::apply_forget_sender(const Json& payload) {
  if (!payload.is_object()) return false;
  const std::string* id = string_field(payload, "id");
  if (!id || id->empty() || characters(*id) > kIdMost) return false;
  const auto of_sender = [id](const auto& mark) { return mark.sender == *id; };
  // Whatever went leaves pixels behind: a frame must repaint them.
  const std::size_t gone =
      std::erase_if(wisps_, of_sender) + std::erase_if(pulses_, of_sender) + std::erase_if(notes_, of_sender);
  return gone > 0;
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

  bool alive = false;
  for (Wisp& wisp : wisps_) {
    const double goal = wisp.armed ? 1 : 0;
    const double tau = wisp.armed ? kFadeInTau : kFadeOutTau;
    wisp.visibility += (goal - wisp.visibility) * (1 - std::exp(-step / tau));
    if (!wisp.armed && wisp.visibility < kVisibilityFloor) wisp.visibility = 0;

    if (wisp.target && wisp.position) {
      const double k = 1 - std::exp(-step / kFollowTau);
      wisp.position->x += (wisp.target->x - wisp.position->x) * k;
      wisp.position->y += (wisp.target->y - wisp.position->y) * k;
      if (wisp.visibility > kTrailThreshold) wisp.trail.push_back(TrailPoint{*wisp.position, T});
    }

    // Both lists are in arrival order, so expired entries are all at the front.
    auto& trail = wisp.trail;
    const auto trail_kept = std::find_if(trail.begin(), trail.end(),
                                         [&](const TrailPoint& point) { return !(T - point.time > kTrailLife); });
    trail.erase(trail.begin(), trail_kept);

    // An armed wisp is alive even at visibility 0: a frame stamped no later
    // than the event that woke the loop applies no time, and stopping there
    // would leave the wisp invisible until the next event.
    alive = alive || wisp.visibility != 0 || (wisp.armed && wisp.position) || !trail.empty();
  }

  const auto pulses_kept =
      std::find_if(pulses_.begin(), pulses_.end(), [&](const Pulse& pulse) { return !(T - pulse.time > kPulseLife); });
  pulses_.erase(pulses_.begin(), pulses_kept);

  std::erase_if(notes_, [&](const Note& note) { return note.end && !note.keep && T - note.time > kNoteLife; });

  alive = alive || !pulses_.empty() || !notes_.empty();
  if (!alive) running_ = false;
  return alive;
}

}  // namespace vantelo::overlay
