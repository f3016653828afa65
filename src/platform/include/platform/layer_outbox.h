#pragma once
// The lines waiting for a layer helper that reads its input slower than they
// come. The overlay needs the latest state, not every step to it, so a
// waiting line that a newer one makes moot gives way to it:
//
// - `wisp`: only the newest of each sender waits (its wisp moves to it
//   anyway);
// - `text`: the newest of each note of each sender (a note shows its latest
//   text), and of no more than `notes` notes in all, the oldest giving way
//   (the overlay itself keeps no more notes than that);
// - `pulse`: the newest `pulses` of all senders (the overlay keeps no more
//   rings than that);
// - `clear-marks`: without a sender, the `text` lines and the earlier
//   `clear-marks` waiting before it give way (it removes every note); with
//   one, only that sender's;
// - everything else (showing and hiding the overlay, the pointer surface,
//   quit, `forget-sender`, an event of another name) never gives way.
//
// The sender is the payload's `from.id`; a payload without `from` is the
// implicit sender's.
//
// A line that gives way is removed from its place, and a newer line always
// joins at the end, so what reaches the helper keeps the order in which it
// was sent. Pure; the caller decides when lines leave.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "core/json.h"

namespace vantelo::platform::layer {

// How a waiting line may give way to a newer one (see above).
enum class Standing { kept, latest, per_note, recent, clears_notes, clears_sender_notes };

// One line to the helper (with its line feed) and its standing.
struct Outgoing {
  std::string line;
  Standing standing = Standing::kept;
  std::string note;    // per_note: which note, as JSON text
  std::string sender;  // whose mark, as JSON text; empty for the implicit sender
};

// A line whose every copy counts: overlay, pointer, quit.
Outgoing kept_line(std::string line);
// The line that hands an event to the overlay page, with the standing its name gives it.
Outgoing event_outgoing(std::string_view name, const Json& payload);

class Outbox {
 public:
  struct Limits {
    std::size_t pulses = 40;
    std::size_t notes = 40;
  };

  Outbox() = default;
  explicit Outbox(Limits limits) : limits_(limits) {}

  // Queues `line`; answers how many waiting lines gave way to it.
  std::size_t push(Outgoing line);
  bool empty() const { return waiting_.empty(); }
  std::size_t size() const { return waiting_.size(); }
  // Takes the oldest waiting line. Not to be called when empty.
  std::string pop();
  void clear() { waiting_.clear(); }

 private:
  // Removes the waiting lines `moot` picks; answers how many.
  template <typename Moot>
  std::size_t drop(Moot moot);
  // Removes the oldest lines of `standing` beyond `most`.
  std::size_t keep_newest(Standing standing, std::size_t most);

  Limits limits_;
  std::deque<Outgoing> waiting_;
};

}  // namespace vantelo::platform::layer
