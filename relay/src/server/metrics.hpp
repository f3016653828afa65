#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vantelo::relay {

enum class DropReason {
  oversize,
  rate,
  slow,
  idle,
  bad_utf8,
  room_full,
  ip_rate,
  server_full,
  bad_request,
  origin,
  ip_open,
  count
};

// Counters shown at GET /metrics. Plain atomics: every I/O thread bumps them.
struct Metrics {
  std::atomic<std::int64_t> connections{0};
  std::atomic<std::int64_t> rooms{0};
  std::atomic<std::uint64_t> connections_total{0};
  std::atomic<std::uint64_t> messages_in{0};
  std::atomic<std::uint64_t> messages_out{0};
  std::atomic<std::uint64_t> messages_ignored{0};
  // Shared rooms: whether Redis answers, and what crossed to and from it.
  bool cluster = false;  // set before the I/O threads start
  std::atomic<std::int64_t> redis_up{0};
  std::atomic<std::uint64_t> redis_published{0};
  std::atomic<std::uint64_t> redis_received{0};
  std::atomic<std::uint64_t> redis_dropped{0};
  std::atomic<std::uint64_t> redis_rejected{0};
  std::atomic<std::uint64_t> drops[static_cast<int>(DropReason::count)]{};

  void drop(DropReason reason) { drops[static_cast<int>(reason)].fetch_add(1, std::memory_order_relaxed); }

  // The Prometheus text exposition format.
  std::string render() const;
};

}  // namespace vantelo::relay
