#pragma once

// The Lua scripts that keep a room's membership in Redis. Each runs
// atomically, so counting members over all nodes and admitting one is a
// single step. KEYS[1] is the room's lease set, KEYS[2] its member records;
// ARGV[1] its channel and ARGV[2] the lease in milliseconds. Times come
// from Redis's clock, so the nodes' clocks need not agree.
//
// Every script first drops the members whose lease ran out and announces
// each on the channel, so whichever node touches the room first tells all.

namespace vantelo::relay::scripts {

#define VANTELO_EXPIRE                                                          \
  "local t = redis.call('TIME')\n"                                              \
  "local now = t[1] * 1000 + math.floor(t[2] / 1000)\n"                         \
  "local lease = tonumber(ARGV[2])\n"                                           \
  "for _, id in ipairs(redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', now)) do\n" \
  "  redis.call('ZREM', KEYS[1], id)\n"                                         \
  "  redis.call('HDEL', KEYS[2], id)\n"                                         \
  "  redis.call('PUBLISH', ARGV[1], '{\"t\":\"l\",\"node\":\"\",\"id\":\"' .. id .. '\"}')\n" \
  "end\n"

#define VANTELO_KEEP                            \
  "redis.call('PEXPIRE', KEYS[1], 2 * lease)\n" \
  "redis.call('PEXPIRE', KEYS[2], 2 * lease)\n"

// ARGV[3] max members, ARGV[4] id, ARGV[5] join envelope, ARGV[6] "1" to
// enforce the count and id uniqueness ("0" when announcing again a member
// already admitted). Answers {"ok", records...}, {"full"} or {"taken"}.
inline constexpr const char* join = VANTELO_EXPIRE
    "if ARGV[6] == '1' then\n"
    "  if redis.call('HEXISTS', KEYS[2], ARGV[4]) == 1 then return {'taken'} end\n"
    "  if redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[3]) then return {'full'} end\n"
    "end\n"
    "redis.call('ZADD', KEYS[1], now + lease, ARGV[4])\n"
    "redis.call('HSET', KEYS[2], ARGV[4], ARGV[5])\n"
    "redis.call('PUBLISH', ARGV[1], ARGV[5])\n" VANTELO_KEEP
    "return {'ok', redis.call('HGETALL', KEYS[2])}\n";

// ARGV[3] id, ARGV[4] leave envelope. Announces the leave unless the lease
// had already run out (then it was announced already).
inline constexpr const char* leave =
    "redis.call('HDEL', KEYS[2], ARGV[3])\n"
    "if redis.call('ZREM', KEYS[1], ARGV[3]) == 1 then redis.call('PUBLISH', ARGV[1], ARGV[4]) end\n"
    "return 1\n";

// ARGV[3] id, ARGV[4] the member's new record (its join envelope with geo).
inline constexpr const char* record =
    "if redis.call('ZSCORE', KEYS[1], ARGV[3]) then redis.call('HSET', KEYS[2], ARGV[3], ARGV[4]) end\n"
    "return 1\n";

// ARGV[3...] this node's members in the room. Renews their leases and
// answers {ids missing from the room, records...}: the node announces the
// missing ones again (Redis lost them, or their lease ran out while the
// node was cut off).
inline constexpr const char* renew = VANTELO_EXPIRE
    "local missing = {}\n"
    "for i = 3, #ARGV do\n"
    "  if redis.call('ZSCORE', KEYS[1], ARGV[i]) then\n"
    "    redis.call('ZADD', KEYS[1], now + lease, ARGV[i])\n"
    "  else\n"
    "    missing[#missing + 1] = ARGV[i]\n"
    "  end\n"
    "end\n" VANTELO_KEEP
    "return {missing, redis.call('HGETALL', KEYS[2])}\n";

#undef VANTELO_EXPIRE
#undef VANTELO_KEEP

}  // namespace vantelo::relay::scripts
