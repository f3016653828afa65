/*
 * Owns one io_context per thread and picks one either round-robin for new connections or by hashed
 * room code, so a given code maps to the same context for the life of the process.
 */
#include "io_pool.hpp"

#include <thread>

namespace vantelo::relay {

IoPool::IoPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) {
    contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
    // Keeps each context's run() from returning while idle, until stop().
    guards_.emplace_back(contexts_.back()->get_executor());
  }
}

boost::asio::io_context& IoPool::next() {
  return *contexts_[next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()];
}

boost::asio::io_context& IoPool::for_room(std::string_view code) {
  return *contexts_[std::hash<std::string_view>{}(code) % contexts_.size()];
}

void IoPool::run() {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < contexts_.size(); ++i) threads.emplace_back([this, i] { contexts_[i]->run(); });
  contexts_[0]->run();
  for (auto& thread : threads) thread.join();
}

void IoPool::stop() {
  for (auto& context : contexts_) context->stop();
}

}  // namespace vantelo::relay
