// Load generator for the relay benchmark: R rooms, each with a "point"
// client sending "p" at 60 Hz and a "view" client timing its arrival. One
// thread, no JSON library: the client must cost far less than the relays it
// measures, or it would measure itself.
//
//   relay-loadgen PORTS ROOMS WARMUP_SECONDS SECONDS [VIEW_PORTS]
// PORTS is one port or a comma-separated list: room i's "point" connects to
// the (i mod n)th, and its "view" to the (i mod m)th of VIEW_PORTS (PORTS
// when not given), so that a room's two members can be put on different
// relays. Prints "measuring" when the measured window opens and one JSON
// line of results when it closes.
#include <utility>  // Boost 1.74 uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

std::string room_code(int i) {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code = "BNCH";
  for (int k = 0; k < 6; ++k, i /= 32) code += alphabet[i % 32];
  return code;
}

std::vector<tcp::endpoint> loopback_ports(const char* list) {
  std::vector<tcp::endpoint> out;
  for (const char* at = list; *at;) {
    char* end = nullptr;
    out.emplace_back(net::ip::address_v4::loopback(), static_cast<unsigned short>(std::strtoul(at, &end, 10)));
    at = *end == ',' ? end + 1 : end;
  }
  return out;
}

struct Stats {
  bool measuring = false;
  std::vector<double> latencies;
  long sent = 0;
  long skipped = 0;
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(net::io_context& ioc, Stats& stats, bool point) : ws_(ioc), timer_(ioc), stats_(stats), point_(point) {}

  void start(const tcp::endpoint& relay, const std::string& code, std::chrono::steady_clock::time_point first_send) {
    beast::error_code ec;
    ws_.next_layer().connect(relay, ec);
    if (ec) fail("connect", ec);
    ws_.next_layer().set_option(tcp::no_delay(true));
    ws_.handshake("127.0.0.1", "/r/" + code + "?role=" + (point_ ? "point&name=host" : "view&name=guest") + "&hint=oc",
                  ec);
    if (ec) fail("handshake", ec);
    next_send_ = first_send;
    read();
    if (point_) schedule();
  }

 private:
  static void fail(const char* what, beast::error_code ec) {
    std::fprintf(stderr, "relay-loadgen: %s: %s\n", what, ec.message().c_str());
    std::exit(1);
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->on_message();
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void on_message() {
    if (point_ || !stats_.measuring) return;
    auto data = buffer_.data();
    std::string_view text(static_cast<const char*>(data.data()), data.size());
    if (text.find("\"k\":\"p\"") == std::string_view::npos) return;
    auto at = text.find("\"t\":");
    if (at == std::string_view::npos) return;
    double t = std::strtod(std::string(text.substr(at + 4, 32)).c_str(), nullptr);
    stats_.latencies.push_back(now_ms() - t);
  }

  void schedule() {
    next_send_ += std::chrono::microseconds(16667);
    timer_.expires_at(next_send_);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->send();
    });
  }

  void send() {
    if (writing_) {
      ++stats_.skipped;
    } else {
      char text[128];
      int n = std::snprintf(text, sizeof text, "{\"k\":\"p\",\"x\":%.6f,\"y\":0.5,\"a\":1,\"t\":%.3f}",
                            (++frame_ % 4096) / 4096.0, now_ms());
      out_.assign(text, static_cast<std::size_t>(n));
      writing_ = true;
      ++stats_.sent;
      ws_.async_write(net::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->writing_ = false;
        if (ec) fail("write", ec);
      });
    }
    schedule();
  }

  websocket::stream<tcp::socket> ws_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  Stats& stats_;
  bool point_;
  bool writing_ = false;
  long frame_ = 0;
  std::string out_;
  std::chrono::steady_clock::time_point next_send_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: relay-loadgen PORTS ROOMS WARMUP_SECONDS SECONDS [VIEW_PORTS]\n");
    return 2;
  }
  auto points = loopback_ports(argv[1]);
  auto views = loopback_ports(argc == 6 ? argv[5] : argv[1]);
  int rooms = std::atoi(argv[2]);
  double warmup = std::atof(argv[3]);
  double seconds = std::atof(argv[4]);

  net::io_context ioc(1);
  Stats stats;
  stats.latencies.reserve(static_cast<std::size_t>(rooms * 61 * seconds));
  std::vector<std::shared_ptr<Client>> clients;
  auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  for (int i = 0; i < rooms; ++i) {
    auto code = room_code(i);
    auto view = std::make_shared<Client>(ioc, stats, false);
    view->start(views[static_cast<std::size_t>(i) % views.size()], code, start);
    auto point = std::make_shared<Client>(ioc, stats, true);
    // Phases spread the rooms' sends evenly over each 1/60 s.
    point->start(points[static_cast<std::size_t>(i) % points.size()], code,
                 start + std::chrono::microseconds(16667L * i / rooms));
    clients.push_back(view);
    clients.push_back(point);
  }

  net::steady_timer window(ioc);
  window.expires_at(
      start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(warmup)));
  window.async_wait([&](beast::error_code) {
    stats.measuring = true;
    std::printf("measuring\n");
    std::fflush(stdout);
    window.expires_after(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
    window.async_wait([&](beast::error_code) {
      stats.measuring = false;
      auto& l = stats.latencies;
      std::sort(l.begin(), l.end());
      auto at = [&](double q) {
        return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<std::size_t>(q * l.size()))];
      };
      std::printf("{\"received\":%zu,\"perSecond\":%.1f,\"p50\":%.4f,\"p99\":%.4f,\"max\":%.4f,\"skipped\":%ld}\n",
                  l.size(), l.size() / seconds, at(0.5), at(0.99), l.empty() ? 0.0 : l.back(), stats.skipped);
      std::fflush(stdout);
      std::exit(0);
    });
  });
  ioc.run();
}
