#pragma once

#include <boost/asio/io_context.hpp>

struct redisAsyncContext;

namespace vantelo::relay {

// Runs a hiredis asynchronous context on an Asio loop: hiredis says when it
// wants to read or write, the loop says when the socket is ready. The
// context's socket stays hiredis's; the watcher goes when hiredis cleans up.
// Call on the loop's thread only.
bool attach_to_loop(redisAsyncContext* context, boost::asio::io_context& loop);

}  // namespace vantelo::relay
