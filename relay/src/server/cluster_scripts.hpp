#pragma once

#include <string>

// The Lua scripts that keep a room's membership in Redis. Each runs
// atomically, so counting members over all nodes and admitting one is a
// single step. KEYS[1] is the room's lease set, KEYS[2] its member records;
// ARGV[1] its channel and ARGV[2] the lease in milliseconds. Times come
// from Redis's clock, so the nodes' clocks need not agree.

namespace vantelo::relay::scripts {

// Every script that admits or renews first drops the members whose lease ran
// out and announces each on the channel, so whichever node touches the room
// first tells all.
inline const std::string expire = R"lua(
local t = redis.call('TIME')
local now = t[1] * 1000 + math.floor(t[2] / 1000)
local lease = tonumber(ARGV[2])
for _, id in ipairs(redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', now)) do
  redis.call('ZREM', KEYS[1], id)
  redis.call('HDEL', KEYS[2], id)
  redis.call('PUBLISH', ARGV[1], '{"t":"l","node":"","id":"' .. id .. '"}')
end
)lua";

// Nothing stays behind once no node renews the room.
inline const std::string keep = R"lua(
redis.call('PEXPIRE', KEYS[1], 2 * lease)
redis.call('PEXPIRE', KEYS[2], 2 * lease)
)lua";

// ARGV[3] max members, ARGV[4] id, ARGV[5] join envelope, ARGV[6] "1" to
// enforce the count and id uniqueness ("0" when announcing again a member
// already admitted). Answers {"ok", records...}, {"full"} or {"taken"}.
inline const std::string join = expire + R"lua(
if ARGV[6] == '1' then
  if redis.call('HEXISTS', KEYS[2], ARGV[4]) == 1 then return {'taken'} end
  if redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[3]) then return {'full'} end
end
redis.call('ZADD', KEYS[1], now + lease, ARGV[4])
redis.call('HSET', KEYS[2], ARGV[4], ARGV[5])
redis.call('PUBLISH', ARGV[1], ARGV[5])
)lua" + keep + R"lua(
return {'ok', redis.call('HGETALL', KEYS[2])}
)lua";

// ARGV[3] id, ARGV[4] leave envelope. Announces the leave unless the lease
// had already run out (then it was announced already).
inline const std::string leave = R"lua(
redis.call('HDEL', KEYS[2], ARGV[3])
if redis.call('ZREM', KEYS[1], ARGV[3]) == 1 then redis.call('PUBLISH', ARGV[1], ARGV[4]) end
return 1
)lua";

// ARGV[3] id, ARGV[4] the member's new record (its join envelope with geo).
inline const std::string record = R"lua(
if redis.call('ZSCORE', KEYS[1], ARGV[3]) then redis.call('HSET', KEYS[2], ARGV[3], ARGV[4]) end
return 1
)lua";

// ARGV[3...] this node's members in the room. Renews their leases and
// answers {ids missing from the room, records...}: the node announces the
// missing ones again (Redis lost them, or their lease ran out while the node
// was cut off).
inline const std::string renew = expire + R"lua(
local missing = {}
for i = 3, #ARGV do
  if redis.call('ZSCORE', KEYS[1], ARGV[i]) then
    redis.call('ZADD', KEYS[1], now + lease, ARGV[i])
  else
    missing[#missing + 1] = ARGV[i]
  end
end
)lua" + keep + R"lua(
return {missing, redis.call('HGETALL', KEYS[2])}
)lua";

}  // namespace vantelo::relay::scripts
