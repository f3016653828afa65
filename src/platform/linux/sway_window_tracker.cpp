// Follows a window through sway's IPC: the tree says where every window is,
// and a subscription to window and workspace events says when to look again.
#include "platform/linux/sway_window_tracker.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/watch_thread.h"
#include "platform/sway_ipc.h"

namespace vantelo::platform::sway {
namespace {

// The watcher's wait timeout: the tree is read again at least this often while following a window.
constexpr int kLookAgainMs = 250;

// Owns one Unix stream socket to sway and the frames it has partly read. It can be moved but not
// assigned, and it closes the descriptor on destruction.
class Connection {
 public:
  static Result<Connection> open(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address is zero-filled, and the >= check leaves room for the terminating zero that sun_path
    // needs.
    if (path.empty() || path.size() >= sizeof address.sun_path) return Error{"sway ipc: no usable SWAYSOCK"};
    std::memcpy(address.sun_path, path.data(), path.size());
    Connection connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Wrapping the descriptor before checking it means a failed connect still closes it in the
    // destructor.
    if (connection.fd_ < 0) return error_with_context("sway ipc: socket", std::strerror(errno));
    if (::connect(connection.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      return error_with_context("sway ipc: cannot connect to " + path, std::strerror(errno));
    return connection;
  }

  // The source's descriptor becomes -1 so that only one destructor closes it.
  Connection(Connection&& other) noexcept : fd_(other.fd_), reader_(std::move(other.reader_)) { other.fd_ = -1; }
  Connection& operator=(Connection&&) = delete;
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }

  int fd() const { return fd_; }

  Status send(MessageType type, std::string_view payload) {
    const std::string frame = encode(type, payload);
    for (std::size_t sent = 0; sent < frame.size();) {
      // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. The loop keeps
      // going until the whole frame is written.
      const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return error_with_context("sway ipc: send", std::strerror(errno));
      sent += std::size_t(n);
    }
    return Status::success();
  }

  // The next whole frame, reading as much as it takes.
  Result<Frame> receive() {
    for (;;) {
      // Buffered bytes are parsed first, so a frame already received is not held up waiting for
      // recv. An empty value means more bytes are needed.
      auto frame = reader_.next();
      if (!frame) return Error{frame.error()};
      if (frame.value()) return *frame.value();
      char buffer[16384];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return error_with_context("sway ipc: receive", std::strerror(errno));
      // A zero-length read means sway closed the socket.
      if (n == 0) return Error{"sway ipc: sway closed the connection"};
      reader_.append(std::string_view(buffer, std::size_t(n)));
    }
  }

  // The reply to `type`, skipping events that arrive before it.
  Result<Json> request(MessageType type, std::string_view payload = {}) {
    if (auto sent = send(type, payload); !sent) return Error{sent.error()};
    for (;;) {
      auto frame = receive();
      if (!frame) return Error{frame.error()};
      // On a subscribed connection, events may come before the reply; they are discarded here.
      if (frame.value().is_event()) continue;
      // Parsing without exceptions: bad JSON shows up as a discarded value.
      Json reply = Json::parse(frame.value().payload, nullptr, false);
      if (reply.is_discarded()) return Error{"sway ipc: a reply that is not JSON"};
      return reply;
    }
  }

 private:
  explicit Connection(int fd) : fd_(fd) {}
  int fd_;
  FrameReader reader_;
};

Result<std::vector<View>> read_views(Connection& connection) {
  auto tree = connection.request(MessageType::get_tree);
  if (!tree) return Error{tree.error()};
  return views(tree.value());
}

Box to_global(const Box& box, const std::optional<Point>& origin) {
  // The origin is subtracted from sway's position; with no origin the box is unchanged. For
  // example, an origin of (100, 50) turns x 300, y 80 into 200, 30.
  const Point o = origin.value_or(Point{});
  return {box.x - o.x, box.y - o.y, box.w, box.h};
}

WindowReport report_of(const std::vector<View>& all, std::uint64_t id, const std::optional<Point>& origin) {
  for (const View& view : all) {
    if (view.id != id) continue;
    // A window on a workspace no output shows, or in the scratchpad.
    if (!view.visible) return {WindowPresence::hidden, {}, view.name};
    return {WindowPresence::shown, to_global(view.rect, origin), view.name};
  }
  return {WindowPresence::gone, {}, {}};
}

class SwayWindowTracker final : public WindowTracker {
 public:
  SwayWindowTracker(std::string path, OriginSource origin) : path_(std::move(path)), origin_(std::move(origin)) {}
  ~SwayWindowTracker() override { stop(); }

  bool available() const override { return true; }

  std::optional<TrackedWindow> window_at(Point point) override {
    // Each query opens a connection of its own and closes it afterwards.
    auto all = current_views();
    if (!all) return std::nullopt;
    const auto origin = origin_();
    const Point o = origin.value_or(Point{});
    // The global point is turned back into sway coordinates by adding the origin, which undoes
    // to_global.
    auto id = platform::window_at(stack_of(*all, getpid()), {point.x + o.x, point.y + o.y});
    if (!id) return std::nullopt;
    return window_in(*all, *id, origin);
  }

  std::optional<TrackedWindow> window(std::uint64_t id) override {
    auto all = current_views();
    if (!all) return std::nullopt;
    return window_in(*all, id, origin_());
  }

  Status follow(std::uint64_t id, WindowReportHandler on_report) override {
    // A window already being followed stops being followed before the new one starts.
    stop();
    auto events = Connection::open(path_);
    if (!events) return Error{events.error()};
    auto requests = Connection::open(path_);
    if (!requests) return Error{requests.error()};
    // Events arrive on one connection and tree requests go over the other, so replies are never
    // mixed with events. The shared pointer keeps both connections alive inside the thread.
    auto shared =
        std::make_shared<std::pair<Connection, Connection>>(std::move(events).value(), std::move(requests).value());
    // The subscribe reply is read here, before the thread starts, so the thread sees only events
    // on that connection.
    auto subscribed = shared->first.request(MessageType::subscribe, R"(["window","workspace"])");
    if (!subscribed) return Error{subscribed.error()};
    const bool started = watcher_.start([shared, id, origin = origin_, on_report = std::move(on_report)](int wake_fd) {
      auto& [events, requests] = *shared;
      for (;;) {
        auto all = read_views(requests);
        // A failed read ends the watcher without a final report.
        if (!all) return;
        const WindowReport report = report_of(all.value(), id, origin());
        on_report(report);
        if (report.presence == WindowPresence::gone) return;
        // Any window or workspace event may have moved it, but sway tells
        // of no floating window's move or resize: the tree is also read
        // again a few times a second.
        const Wait waited = wait_readable(events.fd(), wake_fd, kLookAgainMs);
        if (waited == Wait::stopped) return;
        // The event is read only to drain it; its content is ignored and the tree is read again. A
        // timeout loops straight back to a new read.
        if (waited == Wait::readable && !events.receive()) return;
      }
    });
    // On failure, both connections close when `shared` goes out of scope.
    if (!started) return Error{"follow window: cannot start its watcher"};
    return Status::success();
  }

  void stop() override { watcher_.stop(); }

 private:
  // Any connection or read error gives nothing.
  std::optional<std::vector<View>> current_views() {
    auto opened = Connection::open(path_);
    if (!opened) return std::nullopt;
    Connection connection = std::move(opened).value();
    auto all = read_views(connection);
    if (!all) return std::nullopt;
    return std::move(all).value();
  }

  // Unlike report_of, this does not check visibility, so a hidden window still yields its last
  // box.
  static std::optional<TrackedWindow> window_in(const std::vector<View>& all, std::uint64_t id,
                                                const std::optional<Point>& origin) {
    for (const View& view : all) {
      if (view.id == id) return TrackedWindow{id, view.name, to_global(view.rect, origin)};
    }
    return std::nullopt;
  }

  const std::string path_;
  const OriginSource origin_;
  WatchThread watcher_;
};

}  // namespace

std::unique_ptr<WindowTracker> create_sway_window_tracker(std::string socket_path, OriginSource origin) {
  return std::make_unique<SwayWindowTracker>(std::move(socket_path), std::move(origin));
}

}  // namespace vantelo::platform::sway
