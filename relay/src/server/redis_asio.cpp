#include "redis_asio.hpp"

#include <boost/asio/posix/stream_descriptor.hpp>

#include <hiredis/async.h>

#include <memory>

namespace vantelo::relay {
namespace {

namespace net = boost::asio;

// Each wait is one-shot, as hiredis expects: it asks again after every read
// and whenever it has more to write.
class Watcher : public std::enable_shared_from_this<Watcher> {
 public:
  Watcher(redisAsyncContext* context, net::io_context& loop) : context_(context), socket_(loop, context->c.fd) {}

  void want(bool read, bool on) {
    bool& wanted = read ? want_read_ : want_write_;
    bool& waiting = read ? read_waiting_ : write_waiting_;
    wanted = on;
    if (on && !waiting && !gone_) wait(read);
  }

  // hiredis frees the context (and closes the socket) after this.
  void cleanup() {
    gone_ = true;
    boost::system::error_code ignored;
    socket_.cancel(ignored);
    socket_.release();
  }

 private:
  void wait(bool read) {
    (read ? read_waiting_ : write_waiting_) = true;
    socket_.async_wait(read ? net::posix::descriptor_base::wait_read : net::posix::descriptor_base::wait_write,
                       [self = shared_from_this(), read](boost::system::error_code ec) { self->ready(read, ec); });
  }

  void ready(bool read, boost::system::error_code ec) {
    (read ? read_waiting_ : write_waiting_) = false;
    if (ec || gone_ || !(read ? want_read_ : want_write_)) return;
    (read ? want_read_ : want_write_) = false;  // hiredis asks again if it needs to
    if (read)
      redisAsyncHandleRead(context_);
    else
      redisAsyncHandleWrite(context_);
  }

  redisAsyncContext* context_;
  net::posix::stream_descriptor socket_;
  bool want_read_ = false, want_write_ = false;
  bool read_waiting_ = false, write_waiting_ = false;
  bool gone_ = false;
};

using Holder = std::shared_ptr<Watcher>;

Watcher& of(void* data) { return **static_cast<Holder*>(data); }

}  // namespace

bool attach_to_loop(redisAsyncContext* context, net::io_context& loop) {
  if (context->ev.data) return false;
  auto watcher = std::make_shared<Watcher>(context, loop);
  context->ev.data = new Holder(watcher);
  context->ev.addRead = [](void* data) { of(data).want(true, true); };
  context->ev.delRead = [](void* data) { of(data).want(true, false); };
  context->ev.addWrite = [](void* data) { of(data).want(false, true); };
  context->ev.delWrite = [](void* data) { of(data).want(false, false); };
  context->ev.cleanup = [](void* data) {
    auto* holder = static_cast<Holder*>(data);
    (*holder)->cleanup();
    delete holder;  // pending waits hold their own reference
  };
  // The connection is being made: its end shows as writable (or readable,
  // when refused).
  watcher->want(true, true);
  watcher->want(false, true);
  return true;
}

}  // namespace vantelo::relay
