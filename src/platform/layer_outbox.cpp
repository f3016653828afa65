/*
 * Queues lines for the layer helper, pops them oldest first, and on each push drops the waiting
 * lines that the new line makes pointless, returning how many went. event_outgoing gives each
 * overlay event a standing and keys it by sender (payload.from.id) and, for text events, by note
 * (payload.m). push uses the standing and keys to evict replaced lines and to cap the pulses and
 * notes waiting.
 */
#include "platform/layer_outbox.h"

#include <algorithm>
#include <utility>

#include "platform/layer_protocol.h"

namespace vantelo::platform::layer {

namespace {

// The replace handler swaps invalid UTF-8 for a replacement character instead of throwing, so
// building keys never throws.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Whose mark: `from.id` as JSON text. A `from` without an id keys on itself,
// which no id's text (always a quoted string) can equal; the overlay refuses
// it anyway.
std::string sender_key(const Json& payload) {
  // A payload that is not an object, or has no `from`, gets the empty key, and all such payloads
  // share it.
  if (!payload.is_object()) return {};
  const auto from = payload.find("from");
  if (from == payload.end()) return {};
  if (from->is_object())
    if (const auto id = from->find("id"); id != from->end()) return json_text(*id);
  return json_text(*from);
}

}  // namespace

Outgoing kept_line(std::string line) { return Outgoing{std::move(line), Standing::kept, {}, {}}; }

// Events other than the four named here stay kept. A clear-marks payload that is neither null nor
// an object also stays kept.
Outgoing event_outgoing(std::string_view name, const Json& payload) {
  Outgoing out{overlay_event_line(name, payload), Standing::kept, {}, sender_key(payload)};
  if (name == "wisp") {
    out.standing = Standing::latest;
  } else if (name == "pulse") {
    out.standing = Standing::recent;
  } else if (name == "clear-marks") {
    // A payload the overlay refuses clears nothing, so nothing gives way to it.
    if (payload.is_null() || (payload.is_object() && !payload.contains("from")))
      out.standing = Standing::clears_notes;
    else if (payload.is_object())
      out.standing = Standing::clears_sender_notes;
  } else if (name == "text") {
    out.standing = Standing::per_note;
    // The overlay keys its notes by `m`; a payload without one it ignores,
    // and those share one key here.
    if (payload.is_object())
      if (auto id = payload.find("m"); id != payload.end()) out.note = json_text(*id);
  }
  return out;
}

template <typename Moot>
std::size_t Outbox::drop(Moot moot) {
  // remove_if keeps the surviving lines in their order; the return value is the number erased.
  const auto kept = std::remove_if(waiting_.begin(), waiting_.end(), moot);
  const auto dropped = std::size_t(waiting_.end() - kept);
  waiting_.erase(kept, waiting_.end());
  return dropped;
}

// Lines are erased from the front, so the oldest of that standing go first. For example, with
// three recent lines and `most` 2, the first one is erased and 1 is returned.
std::size_t Outbox::keep_newest(Standing standing, std::size_t most) {
  std::size_t count = 0;
  for (const auto& line : waiting_) count += line.standing == standing ? 1 : 0;
  std::size_t dropped = 0;
  for (auto at = waiting_.begin(); count > most && at != waiting_.end();) {
    if (at->standing == standing) {
      at = waiting_.erase(at);
      --count;
      ++dropped;
    } else {
      ++at;
    }
  }
  return dropped;
}

// Evictions happen before the append, so the new line never evicts itself. The caps apply after
// it, so the new line counts toward them. clears_notes removes every waiting note and clear
// whatever its sender; clears_sender_notes removes only that sender's.
std::size_t Outbox::push(Outgoing line) {
  std::size_t dropped = 0;
  switch (line.standing) {
    case Standing::kept: break;
    case Standing::latest:
      dropped = drop([&line](const Outgoing& waiting) {
        return waiting.standing == Standing::latest && waiting.sender == line.sender;
      });
      break;
    case Standing::per_note:
      dropped = drop([&line](const Outgoing& waiting) {
        return waiting.standing == Standing::per_note && waiting.note == line.note && waiting.sender == line.sender;
      });
      break;
    case Standing::clears_notes:
      dropped = drop([](const Outgoing& waiting) {
        return waiting.standing == Standing::per_note || waiting.standing == Standing::clears_notes ||
               waiting.standing == Standing::clears_sender_notes;
      });
      break;
    case Standing::clears_sender_notes:
      dropped = drop([&line](const Outgoing& waiting) {
        return (waiting.standing == Standing::per_note || waiting.standing == Standing::clears_sender_notes) &&
               waiting.sender == line.sender;
      });
      break;
    case Standing::recent: break;
  }
  // The standing is read first, because `line` is moved from on the next step.
  const Standing standing = line.standing;
  waiting_.push_back(std::move(line));
  if (standing == Standing::recent) dropped += keep_newest(Standing::recent, limits_.pulses);
  if (standing == Standing::per_note) dropped += keep_newest(Standing::per_note, limits_.notes);
  return dropped;
}

std::string Outbox::pop() {
  // Calling this on an empty queue is undefined: callers must check that a line is waiting first.
  std::string line = std::move(waiting_.front().line);
  waiting_.pop_front();
  return line;
}

}  // namespace vantelo::platform::layer
