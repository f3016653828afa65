/*
 * Renders the Metrics counters as Prometheus text. Each plain counter goes through metric() as a
 * HELP, TYPE and sample line; the Redis series appear only when cluster is set; the drop counters
 * form one family with a reason label. Every value is read on its own with relaxed order, so one
 * scrape is not a single instant across counters.
 */
#include "metrics.hpp"

namespace vantelo::relay {
namespace {

// Indexed by DropReason's value, so the order here must match the enum's; the assertion below
// checks only the count.
constexpr const char* drop_names[] = {"oversize", "rate",        "slow",        "idle",   "bad_utf8", "room_full",
                                      "ip_rate",  "server_full", "bad_request", "origin", "ip_open"};
static_assert(std::size(drop_names) == static_cast<std::size_t>(DropReason::count));

template <class T>
void metric(std::string& out, const char* name, const char* type, const char* help, const std::atomic<T>& value) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
  out += name;
  out += ' ';
  // A value of 7 for vantelo_relay_rooms yields the line "vantelo_relay_rooms 7".
  out += std::to_string(value.load(std::memory_order_relaxed));
  out += '\n';
}

}  // namespace

std::string Metrics::render() const {
  std::string out;
  metric(out, "vantelo_relay_connections", "gauge", "Open WebSocket connections.", connections);
  metric(out, "vantelo_relay_rooms", "gauge", "Rooms with at least one member.", rooms);
  metric(out, "vantelo_relay_connections_total", "counter", "WebSocket connections accepted.", connections_total);
  metric(out, "vantelo_relay_messages_in_total", "counter", "Messages received from clients.", messages_in);
  metric(out, "vantelo_relay_messages_out_total", "counter", "Messages queued to clients.", messages_out);
  metric(out, "vantelo_relay_messages_ignored_total", "counter",
         "Received messages of no known kind, not JSON objects, or binary.", messages_ignored);
  if (cluster) {
    metric(out, "vantelo_relay_redis_up", "gauge", "1 while Redis answers, else 0.", redis_up);
    metric(out, "vantelo_relay_redis_published_total", "counter",
           "Messages of rooms split across nodes published to Redis.", redis_published);
    metric(out, "vantelo_relay_redis_received_total", "counter", "Messages of other nodes received from Redis.",
           redis_received);
    metric(out, "vantelo_relay_redis_dropped_total", "counter",
           "Messages for other nodes not published because Redis was down or behind.", redis_dropped);
    metric(out, "vantelo_relay_redis_rejected_total", "counter",
           "Messages and member records from Redis dropped before reaching a member: malformed, too big, "
           "not what a client could send, or beyond a room's member cap.",
           redis_rejected);
  }
  out += "# HELP vantelo_relay_drops_total Connections closed or refused, by reason.\n";
  out += "# TYPE vantelo_relay_drops_total counter\n";
  for (std::size_t i = 0; i < std::size(drop_names); ++i) {
    // Each reason gives one line such as vantelo_relay_drops_total{reason="rate"} 3, and every
    // reason is listed even at zero.
    out += "vantelo_relay_drops_total{reason=\"";
    out += drop_names[i];
    out += "\"} ";
    out += std::to_string(drops[i].load(std::memory_order_relaxed));
    out += '\n';
  }
  return out;
}

}  // namespace vantelo::relay
