#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vantelo::relay {

// One io_context per I/O thread. Every room lives on one of them, chosen by
// its code, and its members' sockets are moved there, so relaying within a
// room never wakes another thread. Rooms spread over the threads.
class IoPool {
 public:
  explicit IoPool(unsigned threads);

  // Round-robin, for accepting and for the first request of a connection.
  boost::asio::io_context& next();
  boost::asio::io_context& for_room(std::string_view code);
  boost::asio::io_context& first() { return *contexts_.front(); }

  // Runs every context on its own thread (the caller's included) until stop().
  void run();
  void stop();

 private:
  using Guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<Guard> guards_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace vantelo::relay
