// The cursor sampler's cost: CPU of one core per second with the pointer
// still and while it moves, and the time of one reading. Every figure is
// measured beside a baseline in the same run:
// - CPU: the same process with the platform layer up but no stream running,
//   under the same pointer activity;
// - one reading: one bare round trip to the X server (XSync).
// Needs $DISPLAY; the pointer is moved by a child process of its own, so its
// work is not counted.
// XTest first: the wrapper below removes Xlib's `Status` macro that it needs.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/xlib.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "commands/input_json.h"
#include "platform/linux/x11_sample_source.h"
#include "platform/platform.h"

using namespace std::chrono_literals;
using vantelo::platform::create_platform;

namespace {

// Takes the readings as the real program does: shaped as the cursor event and
// serialised as the event hub does before handing it over.
class CountingSink {
 public:
  vantelo::platform::SampleHandler handler() {
    return [this](const vantelo::platform::CursorSample& sample) {
      bytes += vantelo::to_json(sample).dump().size();
      count++;
    };
  }
  std::atomic<long> count{0};
  std::atomic<long> bytes{0};
};

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Percent of one core used by this process over `window`.
double cpu_percent_over(std::chrono::milliseconds window) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = process_cpu_seconds();
  std::this_thread::sleep_for(window);
  const double cpu = process_cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  return 100.0 * cpu / wall;
}

// A child that moves the pointer in a circle, one step every 8 ms, until killed.
pid_t start_mover() {
  pid_t child = fork();
  if (child != 0) return child;
  Display* display = XOpenDisplay(nullptr);
  if (!display) _exit(1);
  for (int step = 0;; ++step) {
    const double angle = step * 0.05;
    XTestFakeMotionEvent(display, -1, 700 + int(300 * std::cos(angle)), 450 + int(300 * std::sin(angle)), 0);
    XFlush(display);
    usleep(8000);
  }
}

void stop_mover(pid_t child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// The floor under any 16 ms poller: a thread that only wakes every period
// (`round_trip` false) or wakes and makes one bare round trip to the server.
double ticker_cpu_percent(std::chrono::milliseconds window, bool round_trip) {
  std::atomic<bool> running{true};
  std::thread ticker([&] {
    Display* display = round_trip ? XOpenDisplay(nullptr) : nullptr;
    while (running) {
      if (display) XSync(display, False);
      std::this_thread::sleep_for(16ms);
    }
    if (display) XCloseDisplay(display);
  });
  std::this_thread::sleep_for(100ms);
  const double percent = cpu_percent_over(window);
  running = false;
  ticker.join();
  return percent;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Median time of `job`, or of the part of it that the job itself timed when
// it returns a duration.
template <class F>
double median_microseconds(int count, F&& job) {
  std::vector<double> times;
  times.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if constexpr (std::is_void_v<decltype(job())>) {
      job();
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    } else {
      times.push_back(std::chrono::duration<double, std::micro>(job()).count());
    }
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto window = std::chrono::milliseconds(argc > 2 ? std::max(500, std::atoi(argv[2])) : 3000);
  const int readings = 3000;

  // Held open to the end: a server whose last client leaves resets itself,
  // refusing connections meanwhile.
  Display* probe = XOpenDisplay(nullptr);
  if (!probe) {
    std::fprintf(stderr, "sampler-bench: cannot open the display; set DISPLAY\n");
    return 1;
  }

  auto platform = create_platform();
  CountingSink sink;

  std::vector<double> base_still, stream_still, base_moving, stream_moving, events_still, events_moving;
  std::vector<double> reading_us, unchanged_us, roundtrip_us, wake_only, wake_roundtrip;
  for (int round = 0; round < rounds; ++round) {
    // Still pointer.
    base_still.push_back(cpu_percent_over(window));
    platform->start_cursor_stream(sink.handler());
    std::this_thread::sleep_for(100ms);  // the first reading goes out; then quiet
    long before = sink.count;
    stream_still.push_back(cpu_percent_over(window));
    events_still.push_back(double(sink.count - before) / (double(window.count()) / 1000));
    platform->stop_cursor_stream();
    std::this_thread::sleep_for(100ms);

    wake_only.push_back(ticker_cpu_percent(window, false));
    wake_roundtrip.push_back(ticker_cpu_percent(window, true));

    // Moving pointer.
    pid_t mover = start_mover();
    std::this_thread::sleep_for(200ms);
    base_moving.push_back(cpu_percent_over(window));
    platform->start_cursor_stream(sink.handler());
    std::this_thread::sleep_for(100ms);
    before = sink.count;
    stream_moving.push_back(cpu_percent_over(window));
    events_moving.push_back(double(sink.count - before) / (double(window.count()) / 1000));
    platform->stop_cursor_stream();
    stop_mover(mover);
    std::this_thread::sleep_for(100ms);

    // One reading against one bare round trip, on connections of their own:
    // a reading after input arrived (it asks the server) and one in a quiet
    // period (it reuses the last answer).
    auto source = vantelo::platform::x11::SampleSourceX11::open(nullptr);
    Display* display = XOpenDisplay(nullptr);
    if (!source || !display) return 1;
    for (int i = 0; i < 100; ++i) (void)source->read();  // warm up, and past the first origin lookup
    unchanged_us.push_back(median_microseconds(readings, [&] { (void)source->read(); }));
    int step = 0;
    reading_us.push_back(median_microseconds(readings / 3, [&] {
      // Each motion reaches the source as a raw event before it reads.
      XTestFakeMotionEvent(display, -1, 100 + (step++ % 2), 100, 0);
      XSync(display, False);
      const auto t0 = std::chrono::steady_clock::now();
      (void)source->read();
      return std::chrono::steady_clock::now() - t0;
    }));
    roundtrip_us.push_back(median_microseconds(readings, [&] { XSync(display, False); }));
    XCloseDisplay(display);
  }

  const double still = median(stream_still) - median(base_still);
  const double moving = median(stream_moving) - median(base_moving);
  std::printf("rounds %d, windows of %lld ms, %d readings per timing (medians over rounds)\n", rounds,
              (long long)window.count(), readings);
  std::printf("cpu, %% of one core      | stream | baseline | sampler's share\n");
  std::printf("pointer still          | %6.3f | %8.3f | %6.3f\n", median(stream_still), median(base_still), still);
  std::printf("pointer moving         | %6.3f | %8.3f | %6.3f\n", median(stream_moving), median(base_moving), moving);
  std::printf("16 ms ticker alone      | %6.3f | %8.3f | %6.3f\n", median(wake_only), median(base_still),
              median(wake_only) - median(base_still));
  std::printf("ticker + round trip    | %6.3f | %8.3f | %6.3f\n", median(wake_roundtrip), median(base_still),
              median(wake_roundtrip) - median(base_still));
  std::printf("events per second      | still %.1f, moving %.1f\n", median(events_still), median(events_moving));
  const double reading = median(reading_us), roundtrip = median(roundtrip_us);
  std::printf("one reading, us        | %6.1f | round trip %6.1f | ratio %.2f\n", reading, roundtrip,
              reading / roundtrip);
  std::printf("quiet-period reading   | %6.1f | round trip %6.1f | ratio %.2f\n", median(unchanged_us), roundtrip,
              median(unchanged_us) / roundtrip);
  std::printf("goals: still share < 0.5 %%: %s; one reading < 200 us: %s\n", still < 0.5 ? "met" : "NOT met",
              reading < 200 ? "met" : "NOT met");
  XCloseDisplay(probe);
  return 0;
}
