#include "shell/app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QWebEngineProfile>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/names.h"
#include "commands/outside_actions.h"
#include "core/app_paths.h"
#include "core/command_line.h"
#include "core/desktop_session.h"
#include "core/gnome_extension.h"
#include "log/build_info.h"
#include "log/log.h"
#include "log/log_service.h"
#include "log/panic.h"
#include "platform/layer_session.h"
#include "platform/platform.h"
#include "platform/window_tracker.h"
#include "shell/desktop_host.h"
#include "shell/event_hub.h"
#include "shell/kwin_window_tracker.h"
#include "shell/layer_helper.h"
#include "shell/overlay_window.h"
#include "shell/page_activity.h"
#include "shell/page_farewell.h"
#include "shell/page_scheme.h"
#include "shell/quit_signals.h"
#include "shell/shell_extension.h"
#include "shell/single_instance.h"
#include "shell/ui_thread.h"
#include "shell/windows.h"

namespace vantelo::shell {
namespace {

void route_qt_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  constexpr std::string_view target = "qt";
  const std::string message = text.toStdString();
  switch (type) {
    case QtFatalMsg: panic(message);
    case QtCriticalMsg: logging::write(logging::Level::error, target, message); break;
    case QtWarningMsg: logging::write(logging::Level::warn, target, message); break;
    case QtInfoMsg: logging::write(logging::Level::info, target, message); break;
    case QtDebugMsg: break;
  }
}

void start_logging() {
  auto folder = log_folder();
  if (!folder) panic("cannot start the log: no log folder: " + folder.error());
  if (auto started = logging::start_log_service(folder.value()); !started) panic(started.error());
  qInstallMessageHandler(route_qt_message);
}

// One persistent profile, so that page storage survives restarts.
std::unique_ptr<QWebEngineProfile> make_profile() {
  auto profile = std::make_unique<QWebEngineProfile>("vantelo");
  profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(profile.get()));
  return profile;
}

// Brings the control window back from wherever it is (minimised, behind
// others) and gives it the keyboard.
void raise_window(QWidget& window) {
  window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window.show();
  window.raise();
  window.activateWindow();
}

// Gives the overlay its native window, hidden and click-through, and hands it
// to the window host. A missing overlay is fatal.
void create_overlay(OverlayWindow& overlay, QtWindowHost& windows) {
  if (auto made = create_native_overlay(overlay); !made) panic(made.error());
  windows.set_window(WindowLabel::overlay, &overlay);
  if (auto armed = windows.set_click_through(WindowLabel::overlay); !armed) panic(armed.error());
}

// Creates the aim window, hidden, with its page loading, and hands it to the
// window host. A missing aim window only disables the aim area.
std::unique_ptr<QWebEngineView> create_aim(const PageServices& services, QtWindowHost& windows) {
  auto aim = create_aim_window(services);
  if (!aim) {
    logging::error("failed to pre-create the aim window at startup: " + aim.error());
    return nullptr;
  }
  std::unique_ptr<QWebEngineView> made = std::move(aim).value();
  windows.set_window(WindowLabel::aim, made.get());
  return made;
}

// `vantelo --arm` and the other actions: hands the request to the running
// instance and ends. It never starts one, needs no display and writes no log:
// it runs from the desktop's shortcut settings, and its output is the answer.
int send_to_running(InstanceVerb verb, char* program) {
  const std::string flag = "--" + std::string(verb_name(verb));
  auto settings = settings_path();
  if (!settings) {
    std::fprintf(stderr, "vantelo %s: no settings folder, so no running instance to find: %s\n", flag.c_str(),
                 settings.error().c_str());
    return exit_status::kFailed;
  }
  int qt_argc = 1;
  char* qt_argv[] = {program, nullptr};
  QCoreApplication app(qt_argc, qt_argv);
  auto socket = instance_socket_path(settings.value().parent_path());
  if (!socket) {
    std::fprintf(stderr, "vantelo %s: %s\n", flag.c_str(), socket.error().c_str());
    return exit_status::kFailed;
  }
  std::string error;
  switch (ask_instance(socket.value(), verb, error)) {
    case InstanceAsked::done: return exit_status::kDone;
    case InstanceAsked::nobody:
      std::fprintf(stderr, "vantelo %s: Vantelo is not running for this settings folder; start it first\n",
                   flag.c_str());
      return exit_status::kNotRunning;
    case InstanceAsked::failed: std::fprintf(stderr, "vantelo %s: %s\n", flag.c_str(), error.c_str()); break;
  }
  return exit_status::kFailed;
}

// Answers --help, --version and the actions for the running instance, refuses
// anything else but an empty command line; nullopt when the program should go
// on and start.
std::optional<int> answer_command_line(int argc, char** argv) {
  const CommandLine line = parse_command_line({argv, size_t(argc > 0 ? argc : 0)});
  char fallback_name[] = "vantelo";
  switch (line.action) {
    case CommandLine::Action::run: return std::nullopt;
    case CommandLine::Action::send: return send_to_running(line.verb, argc > 0 && argv[0] ? argv[0] : fallback_name);
    case CommandLine::Action::help: std::fputs(usage_text(VANTELO_RELAY_URL).c_str(), stdout); return 0;
    case CommandLine::Action::version: {
      const Json info = build_info();
      std::fputs(version_text(info.at("version").get<std::string>(), info.at("commit").get<std::string>()).c_str(),
                 stdout);
      return 0;
    }
    case CommandLine::Action::refuse:
      std::fprintf(stderr, "vantelo: %s\n\n%s", line.error.c_str(), usage_text(VANTELO_RELAY_URL).c_str());
      return exit_status::kUsage;
  }
  return exit_status::kUsage;
}

// On GNOME under Wayland, what the shell says of Vantelo's extension, said
// once in the log when the app cannot take its road; nothing elsewhere.
std::optional<ExtensionState> ask_gnome_shell(DesktopSession desktop) {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  if (!is_gnome_wayland(desktop, current ? current : "")) return std::nullopt;
  // The shell answers at once when it runs; it is never started on demand.
  constexpr int kShellAskMs = 3000;
  const ExtensionState state = ShellExtension::probe(QDBusConnection::sessionBus(), kShellAskMs);
  if (state != ExtensionState::active)
    logging::warn(std::string("GNOME Shell extension ") + kGnomeExtensionUuid + " is " + extension_state_name(state) +
                  ": the overlay stays an X window and the keys work in X windows only. Install the Vantelo GNOME "
                  "extension, enable it in Extensions, then log out and in");
  return state;
}

// Starts the channel to the GNOME Shell extension, which writes its token to
// the private runtime folder; nullptr when that folder is refused.
std::unique_ptr<ShellExtension> start_shell_extension(platform::LayerSession& session,
                                                      std::function<void(InstanceVerb)> on_key,
                                                      std::function<void(const std::string&)> on_keys_refused) {
  auto folder = private_runtime_folder();
  if (!folder) {
    logging::error("GNOME Shell extension: no private folder for its token: " + folder.error());
    return nullptr;
  }
  return std::make_unique<ShellExtension>(session, QDBusConnection::sessionBus(), folder.value(), std::move(on_key),
                                          std::move(on_keys_refused));
}

// KWin tells where its windows are only to its own scripts, which answer
// over the session bus: its tracker is the shell's, beside the platform's.
std::unique_ptr<platform::WindowTracker> create_window_tracker(DesktopSession desktop, platform::OriginSource origin) {
  if (kwin_tracks_windows(desktop)) {
    auto folder = private_runtime_folder();
    if (folder) return create_kwin_window_tracker(QDBusConnection::sessionBus(), folder.value(), std::move(origin));
    logging::error("KWin windows: no private folder for the scripts: " + folder.error());
  }
  return platform::create_window_tracker(desktop, std::move(origin));
}

// Joins the running instance for this settings folder, if there is one: the
// claim holds the socket while this process lives; nullopt means go on.
std::optional<int> claim_or_raise(InstanceClaim& claim) {
  auto settings = settings_path();
  if (!settings) {
    logging::warn("no settings folder, so no single-instance check: " + settings.error());
    return std::nullopt;
  }
  // A refused folder is the one way another user can still get in the way:
  // Vantelo then runs without the check rather than not at all.
  auto socket = instance_socket_path(settings.value().parent_path());
  if (!socket) {
    logging::warn("running without the single-instance check: " + socket.error());
    return std::nullopt;
  }
  claim = claim_instance(socket.value());
  switch (claim.outcome) {
    case InstanceClaim::Outcome::first: return std::nullopt;
    case InstanceClaim::Outcome::no_socket:
      logging::warn("running without the single-instance check: " + claim.error);
      return std::nullopt;
    case InstanceClaim::Outcome::raised_other:
      // The log echoes to standard output, so this line is also the answer
      // to the person who started it.
      logging::info("Vantelo is already running for this settings folder; raised its window");
      return 0;
    case InstanceClaim::Outcome::other_unreachable:
      logging::error("Vantelo is already running for this settings folder but did not answer: " + claim.error);
      return 1;
    case InstanceClaim::Outcome::busy:
      // Only this user's processes can enter the folder, so this is most
      // likely a start of Vantelo that hangs; running beside it could make two.
      logging::error("Vantelo did not start: " + claim.error +
                     "; end that process (most likely a start of Vantelo that hangs) and try again");
      return 1;
  }
  return 1;
}

}  // namespace

int run_app(int argc, char** argv) {
  if (auto answered = answer_command_line(argc, argv)) return *answered;
  install_panic_hook();
  start_logging();
  const std::optional<int> quit_signals = catch_quit_signals();
  register_page_scheme();

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Qt and Chromium read their own switches from argv; they get nothing but
  // the program's name. QApplication keeps both for its lifetime.
  char fallback_name[] = "vantelo";
  int qt_argc = 1;
  char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
  QApplication app(qt_argc, qt_argv);
  QApplication::setApplicationName("Vantelo");
  QApplication::setOrganizationDomain("quorbel.com");
  QApplication::setDesktopFileName("com.quorbel.vantelo");
  // Only closing the control window ends the process, never the hidden windows.
  QApplication::setQuitOnLastWindowClosed(false);

  InstanceClaim instance;
  if (auto ended = claim_or_raise(instance)) return *ended;

  // Events go before the platform, so the platform's threads, which emit, end first.
  EventHub events;
  const DesktopSession desktop = current_desktop_session();
  logging::info(std::string("desktop session: ") + session_name(desktop));
  auto x11 = platform::create_platform(desktop);
  const std::optional<ExtensionState> gnome_extension = ask_gnome_shell(desktop);
  // Everything reaches the window system through the layer session, which
  // hands over what XWayland cannot do to the layer helper, or on GNOME to
  // the Shell extension. Both are destroyed after the session, which may
  // still tell them something as it ends.
  std::unique_ptr<LayerHelper> helper;
  std::unique_ptr<ShellExtension> extension;
  platform::LayerSession platform(*x11, [&helper, &extension](platform::layer::Outgoing line) {
    if (extension)
      extension->send(std::move(line));
    else if (helper)
      helper->send(std::move(line));
  });
  install_shortcut_handler(platform, events);
  QtUiThread ui;
  QtWindowHost windows(platform);
  // The overlay draws the marks itself, so the commands that feed it need it
  // from the start; its native window comes after the control window's.
  OverlayWindow overlay;
  PageActivity activity;
  // Set once the control window exists; the desktop's shortcuts and the
  // instance socket both act through it.
  std::function<void(InstanceVerb)> act;
  auto act_when_ready = [&act](InstanceVerb verb) {
    if (act) act(verb);
  };
  if (gnome_extension == ExtensionState::active)
    extension = start_shell_extension(platform, act_when_ready, [&events](const std::string& message) {
      (void)events.emit(event_name::kHotkeysRefused, Json{{"message", message}});
    });
  QtDesktopHost desktop_host(
      act_when_ready, [&platform] { return platform.layer_shell(); }, gnome_extension, extension.get());
  // After the events, which its watcher emits, so that it stops first.
  auto tracker = create_window_tracker(desktop, [&platform] { return platform.screen_origin(); });
  CommandContext context{events, ui, windows, platform, activity, platform, desktop_host, overlay, *tracker};
  Dispatcher dispatcher;
  register_commands(dispatcher, context);

  // Only a Wayland session has a layer shell to offer; on X11 nothing changes.
  if (desktop == DesktopSession::wayland && !extension)
    helper = std::make_unique<LayerHelper>(platform, layer_helper_path());

  // Declared in this order so that every page goes before its profile.
  auto profile = make_profile();
  PageServices services{profile.get(), dispatcher, events};
  ControlWindow control(services);
  activity.set_view(&control);
  PageFarewell farewell(control);
  control.show();
  act = [&control, &events](InstanceVerb verb) {
    logging::info("asked from outside: " + std::string(verb_name(verb)));
    if (verb == InstanceVerb::raise) return raise_window(control);
    if (auto event = outside_action_event(verb)) (void)events.emit(event->name, event->payload);
  };
  if (instance.server) instance.server->on_request(act);
  // A request to end from outside ends the app as closing its window does.
  std::optional<QuitOnSignal> on_quit_signal;
  if (quit_signals) on_quit_signal.emplace(*quit_signals, [&control] { control.close(); });
  // The aim window exists from the start, but its page loads once the control
  // page has: loading both at once splits the cores and the UI thread (which
  // serves every page's requests), and the control page is the one the user
  // is waiting for.
  create_overlay(overlay, windows);
  const PageServices aim_page{services.profile, services.dispatcher, services.events, &control};
  std::unique_ptr<QWebEngineView> aim = create_aim(aim_page, windows);

  return QApplication::exec();
}

}  // namespace vantelo::shell
