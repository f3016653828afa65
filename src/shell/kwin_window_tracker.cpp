/*
 * Answers which window lies under a point, and where a numbered window is, by writing a small
 * script into a private folder, loading and running it through KWin's Scripting interface, and
 * waiting for the script to call back a method on a virtual D-Bus object this process registers.
 * Reports lives on a thread of its own, so a UI thread blocked waiting for a listing can still
 * take the callback, and it hears only the unique name that owned KWin's service when the last
 * script was loaded. Each script carries a fresh request number, so late listings and reports from
 * earlier scripts are dropped. A followed window keeps its script loaded until stop or the next
 * follow, and the folder goes with the tracker.
 */
#include "shell/kwin_window_tracker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/file_io.h"
#include "log/log.h"
#include "platform/kwin_script.h"

namespace vantelo::shell {
namespace {

namespace kwin = platform::kwin;

const QString kKwinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kScriptInterface = QStringLiteral("org.kde.kwin.Script");
const QString kReportPath = QStringLiteral("/org/vantelo/KwinWindows");
const QString kReportInterface = QStringLiteral("org.vantelo.KwinWindows");
// Every blocking call to KWin (load, run, unload) waits at most this long.
constexpr int kCallMs = 2000;
// A listing script answers within a frame or two; KWin busy with a resize
// may take longer, but a host's click must not hang on it.
constexpr auto kListingWait = std::chrono::milliseconds(2000);

void log_kwin(logging::Level level, const std::string& message) {
  logging::write(level, logging::kPlatformTarget, "KWin windows: " + message);
}

std::string error_text(const QDBusMessage& reply) {
  return reply.errorName().toStdString() + ": " + reply.errorMessage().toStdString();
}

// What the scripts send: the listings a question waits for, and the followed
// window's reports for the handler. Called on its own thread, never the UI's,
// which may be waiting for a listing.
class Reports final : public QDBusVirtualObject {
 public:
  // Keeps its own connection so replies can be sent from the reports thread.
  explicit Reports(QDBusConnection bus) : bus_(std::move(bus)) {}

  // Set before each script is loaded; calls from any other sender are refused in handleMessage.
  void expect_from(const QString& kwin) {
    std::lock_guard lock(mutex_);
    kwin_ = kwin;
  }

  // The predicate matches the request number, so a listing that came too late for an earlier
  // question is never taken for this one: question 7 times out, its listing arrives and is stored,
  // and question 8 keeps waiting until its own listing replaces it. A listing taken is moved out,
  // leaving none stored.
  std::optional<kwin::WindowList> wait_listing(std::uint64_t request) {
    std::unique_lock lock(mutex_);
    listing_ready_.wait_for(lock, kListingWait, [&] { return listing_ && listing_->request == request; });
    if (!listing_ || listing_->request != request) return std::nullopt;
    return std::exchange(listing_, std::nullopt);
  }

  // Reports of request `request` go to `handler` from now on; an empty
  // handler drops them. Once this returns, the handler before is not running.
  void follow(std::uint64_t request, platform::WindowReportHandler handler) {
    // handler_mutex_ is also held while take_report runs the handler, so this lock waits for a
    // running handler to return, which is what makes the guarantee above hold.
    std::lock_guard handling(handler_mutex_);
    follow_request_ = request;
    handler_ = std::move(handler);
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.vantelo.KwinWindows\">"
        "<method name=\"Windows\"><arg type=\"s\" direction=\"in\"/></method>"
        "<method name=\"Window\"><arg type=\"s\" direction=\"in\"/></method>"
        "</interface>");
  }

  // Returning false leaves the message unhandled by this object.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    {
      std::lock_guard lock(mutex_);
      // Anyone on the bus can call an object; only KWin's scripts are heard.
      if (message.service() != kwin_ || message.interface() != kReportInterface) return false;
    }
    const QList<QVariant> arguments = message.arguments();
    // Exactly one string argument, the script's JSON, is accepted.
    if (arguments.size() != 1 || arguments.first().userType() != QMetaType::QString) return false;
    const std::string json = arguments.first().toString().toStdString();
    // The reply goes out before the JSON is read, so the script's call completes even when its
    // text cannot be read; members other than the two are answered and otherwise ignored.
    bus_.send(message.createReply());
    if (message.member() == QLatin1String(kwin::kWindowsMethod.data())) take_listing(json);
    if (message.member() == QLatin1String(kwin::kWindowMethod.data())) take_report(json);
    return true;
  }

 private:
  void take_listing(const std::string& json) {
    auto list = kwin::read_window_list(json);
    // An unreadable listing is only logged; the waiting question then runs out its time.
    if (!list) return log_kwin(logging::Level::warn, list.error());
    {
      std::lock_guard lock(mutex_);
      listing_ = std::move(list).value();
    }
    listing_ready_.notify_all();
  }

  void take_report(const std::string& json) {
    auto report = kwin::read_follow_report(json);
    if (!report) return log_kwin(logging::Level::warn, report.error());
    std::lock_guard handling(handler_mutex_);
    // A script unloaded late may still say something of the window before.
    if (report.value().request != follow_request_ || !handler_) return;
    handler_(report.value().report);
  }

  QDBusConnection bus_;
  std::mutex mutex_;
  std::condition_variable listing_ready_;
  QString kwin_;
  std::optional<kwin::WindowList> listing_;
  std::mutex handler_mutex_;
  std::uint64_t follow_request_ = 0;
  platform::WindowReportHandler handler_;
};

class KwinWindowTracker final : public platform::WindowTracker {
 public:
  // Reports is moved to its thread before the thread starts and registered only after, so its
  // calls are handled there; when registration fails, available is false and no listing is ever
  // asked for.
  KwinWindowTracker(QDBusConnection bus, std::filesystem::path folder, platform::OriginSource origin)
      : bus_(std::move(bus)), folder_(std::move(folder)), origin_(std::move(origin)), reports_(new Reports(bus_)) {
    thread_.setObjectName(QStringLiteral("kwin windows"));
    reports_->moveToThread(&thread_);
    thread_.start();
    registered_ = bus_.registerVirtualObject(kReportPath, reports_);
    if (!registered_)
      log_kwin(logging::Level::warn, "cannot take reports: " + bus_.lastError().message().toStdString());
  }

  // Order matters: stop unloads the followed script and clears the handler, unregistering ends
  // incoming calls, the thread is stopped before Reports is deleted, and the folder with any
  // leftover scripts is removed last, errors ignored.
  ~KwinWindowTracker() override {
    stop();
    if (registered_) bus_.unregisterObject(kReportPath);
    thread_.quit();
    thread_.wait();
    delete reports_;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  bool available() const override { return registered_ && bus_.interface()->isServiceRegistered(kKwinService); }

  // Points arrive relative to the origin and KWin works in its own space: with origin (100,50),
  // point (10,20) is looked up at (110,70), and window_in shifts the frame found back. No origin
  // counts as (0,0).
  std::optional<platform::TrackedWindow> window_at(platform::Point point) override {
    auto list = listing();
    if (!list) return std::nullopt;
    const platform::Point o = origin_().value_or(platform::Point{});
    auto number = platform::window_at(kwin::stack_of(list->windows), {point.x + o.x, point.y + o.y});
    if (!number) return std::nullopt;
    return window_in(*list, *number);
  }

  // Each question runs a fresh listing script; nothing is answered from an earlier listing.
  std::optional<platform::TrackedWindow> window(std::uint64_t id) override {
    auto list = listing();
    if (!list) return std::nullopt;
    return window_in(*list, id);
  }

  // The id must have appeared in some listing, since only uuids_ maps it to KWin's id. The handler
  // is installed before the script runs so its first report is not missed, and cleared again when
  // the script cannot be loaded; each report's client box is shifted back by the origin.
  Status follow(std::uint64_t id, platform::WindowReportHandler on_report) override {
    stop();
    auto uuid = uuids_.find(id);
    if (uuid == uuids_.end()) return Error{"follow window: KWin has not named window " + std::to_string(id)};
    const std::uint64_t request = ++requests_;
    reports_->follow(request, [on_report = std::move(on_report), origin = origin_](platform::WindowReport report) {
      const platform::Point o = origin().value_or(platform::Point{});
      report.client.x -= o.x;
      report.client.y -= o.y;
      on_report(report);
    });
    auto loaded = run_script("follow", request, kwin::follow_script(target(), request, uuid->second));
    if (!loaded) {
      reports_->follow(0, nullptr);
      return Error{loaded.error()};
    }
    following_ = std::move(loaded).value();
    return Status::success();
  }

  void stop() override {
    reports_->follow(0, nullptr);
    if (following_) unload(std::exchange(following_, std::nullopt).value());
  }

 private:
  struct Loaded {
    QString plugin;
    std::filesystem::path file;
  };

  // The script calls back this connection's unique name at the report object.
  kwin::ReportTarget target() const {
    return {bus_.baseService().toStdString(), kReportPath.toStdString(), kReportInterface.toStdString()};
  }

  std::optional<kwin::WindowList> listing() {
    if (!registered_) return std::nullopt;
    const std::uint64_t request = ++requests_;
    auto loaded = run_script("list", request, kwin::listing_script(target(), request, getpid()));
    if (!loaded) {
      log_kwin(logging::Level::warn, loaded.error());
      return std::nullopt;
    }
    auto list = reports_->wait_listing(request);
    // The listing script is unloaded whether or not its answer came.
    unload(loaded.value());
    if (!list) {
      log_kwin(logging::Level::warn, "KWin's script did not report its windows");
      return std::nullopt;
    }
    // Entries are added or overwritten here, never removed, so ids from earlier listings stay
    // followable.
    for (const kwin::KwinWindow& window : list->windows) uuids_[kwin::window_number(window.uuid)] = window.uuid;
    return list;
  }

  std::optional<platform::TrackedWindow> window_in(const kwin::WindowList& list, std::uint64_t id) const {
    const platform::Point o = origin_().value_or(platform::Point{});
    for (const kwin::KwinWindow& window : list.windows) {
      if (kwin::window_number(window.uuid) != id) continue;
      const platform::Box& f = window.frame;
      return platform::TrackedWindow{id, window.title, {f.x - o.x, f.y - o.y, f.w, f.h}};
    }
    return std::nullopt;
  }

  // Writes `text` where only this user can read it, loads it into KWin and
  // runs it.
  Result<Loaded> run_script(const char* kind, std::uint64_t request, const std::string& text) {
    // An empty owner, as when the lookup fails, means KWin is not there.
    const QString kwin = bus_.interface()->serviceOwner(kKwinService).value();
    if (kwin.isEmpty()) return Error{"KWin is not on the session bus"};
    reports_->expect_from(kwin);
    // Made on each call with mode 0700; an existing folder is accepted.
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST)
      return error_with_context("cannot make " + folder_.string(), system_error_text(errno));
    // Names are unique within this process: process 4242's third request, a listing, becomes
    // plugin "vantelo-4242-list-3" with file list-3.js.
    const std::string name = std::string(kind) + "-" + std::to_string(request);
    Loaded loaded{QStringLiteral("vantelo-%1-%2").arg(getpid()).arg(QString::fromStdString(name)),
                  folder_ / (name + ".js")};
    // O_NOFOLLOW refuses a symbolic link at this path; the file is created 0600 and truncated if
    // it exists.
    const int fd = ::open(loaded.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return error_with_context("cannot write " + loaded.file.string(), system_error_text(errno));
    const WriteOutcome written = write_all(fd, text);
    ::close(fd);
    if (!written.status) return error_with_context("cannot write " + loaded.file.string(), written.status.error());

    QDBusMessage load =
        QDBusMessage::createMethodCall(kwin, kScriptingPath, kScriptingInterface, QStringLiteral("loadScript"));
    load << QString::fromStdString(loaded.file.string()) << loaded.plugin;
    const QDBusMessage id = bus_.call(load, QDBus::Block, kCallMs);
    // A failed reply carries no arguments and reads 0, so the type is checked as well.
    const int number = id.arguments().value(0).toInt();
    if (id.type() != QDBusMessage::ReplyMessage || number < 0) {
      std::filesystem::remove(loaded.file);
      return Error{"KWin did not load the script: " + error_text(id)};
    }
    // KWin 5 puts a loaded script at /<id>, KWin 6 at /Scripting/Script<id>.
    QDBusMessage reply;
    // The KWin 6 path is tried first; when both fail, the last error is reported and the loaded
    // script is unloaded.
    for (const QString& path : {QStringLiteral("/Scripting/Script%1").arg(number), QStringLiteral("/%1").arg(number)}) {
      reply = bus_.call(QDBusMessage::createMethodCall(kwin, path, kScriptInterface, QStringLiteral("run")),
                        QDBus::Block, kCallMs);
      if (reply.type() == QDBusMessage::ReplyMessage) return loaded;
    }
    unload(loaded);
    return Error{"KWin did not run the script: " + error_text(reply)};
  }

  void unload(const Loaded& loaded) {
    // Addressed to the well-known name, not the owner captured when the script was loaded; the
    // file is removed whatever KWin answers.
    QDBusMessage call = QDBusMessage::createMethodCall(kKwinService, kScriptingPath, kScriptingInterface,
                                                       QStringLiteral("unloadScript"));
    call << loaded.plugin;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
      log_kwin(logging::Level::warn, "cannot unload " + loaded.plugin.toStdString() + ": " + error_text(reply));
    std::error_code ignored;
    std::filesystem::remove(loaded.file, ignored);
  }

  QDBusConnection bus_;
  const std::filesystem::path folder_;
  const platform::OriginSource origin_;
  Reports* reports_;
  QThread thread_;
  bool registered_ = false;
  std::uint64_t requests_ = 0;
  // KWin's ids of the windows last listed, by the numbers the app gives them.
  std::map<std::uint64_t, std::string> uuids_;
  std::optional<Loaded> following_;
};

}  // namespace

// A non-empty SWAYSOCK wins over the desktop name; any XDG_CURRENT_DESKTOP containing "KDE"
// qualifies.
bool kwin_tracks_windows(DesktopSession session) {
  if (session != DesktopSession::wayland) return false;
  const char* sway = std::getenv("SWAYSOCK");
  if (sway && *sway) return false;
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop && std::string_view(desktop).find("KDE") != std::string_view::npos;
}

std::unique_ptr<platform::WindowTracker> create_kwin_window_tracker(QDBusConnection bus,
                                                                    std::filesystem::path private_folder,
                                                                    platform::OriginSource origin) {
  // One folder per process id, inside the caller's private folder.
  auto folder = private_folder / ("vantelo-kwin-" + std::to_string(getpid()));
  return std::make_unique<KwinWindowTracker>(std::move(bus), std::move(folder), std::move(origin));
}

}  // namespace vantelo::shell
