#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace vantelo::relay {

// Every connection lives on one I/O thread's event loop, and each loop is run
// by exactly one thread (see IoPool), so a connection's handlers never run
// at the same time without a strand: a strand here would only add a lock, a
// queue and reference counting to every read and write. Other threads reach
// a connection by posting to its loop. The executor type is spelled out
// rather than type-erased: the erased executor's copies showed up in the
// relay's profile.
using LoopExecutor = boost::asio::io_context::executor_type;
using LoopSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, LoopExecutor>;
using PlainStream = boost::beast::basic_stream<boost::asio::ip::tcp, LoopExecutor>;
using TlsStream = boost::beast::ssl_stream<PlainStream>;

}  // namespace vantelo::relay
