#include "shell/app.h"

#include <QApplication>
#include <QWebEngineProfile>
#include <memory>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "core/app_paths.h"
#include "log/log.h"
#include "log/log_service.h"
#include "log/panic.h"
#include "platform/platform.h"
#include "shell/event_hub.h"
#include "shell/page_activity.h"
#include "shell/page_scheme.h"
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

// The overlay and aim windows; they live until the process ends.
struct HiddenWindows {
  std::unique_ptr<QWebEngineView> overlay;
  std::unique_ptr<QWebEngineView> aim;
};

// Creates the overlay and aim windows, hidden, with their pages loading, and
// hands them to the window host. A missing overlay is fatal; a missing aim
// window only disables the aim area.
HiddenWindows create_hidden_windows(const PageServices& services, QtWindowHost& windows) {
  HiddenWindows made;
  auto overlay = create_overlay_window(services);
  if (!overlay) panic(overlay.error());
  made.overlay = std::move(overlay).value();
  windows.set_window(WindowLabel::overlay, made.overlay.get());
  if (auto armed = windows.set_click_through(WindowLabel::overlay); !armed) panic(armed.error());

  auto aim = create_aim_window(services);
  if (!aim) {
    logging::error("failed to pre-create the aim window at startup: " + aim.error());
    return made;
  }
  made.aim = std::move(aim).value();
  windows.set_window(WindowLabel::aim, made.aim.get());
  return made;
}

}  // namespace

int run_app(int argc, char** argv) {
  install_panic_hook();
  start_logging();
  register_page_scheme();

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vantelo");
  QApplication::setOrganizationDomain("quorbel.com");
  QApplication::setDesktopFileName("com.quorbel.vantelo");
  // Only closing the control window ends the process, never the hidden windows.
  QApplication::setQuitOnLastWindowClosed(false);

  // Events go before the platform, so the platform's threads, which emit, end first.
  EventHub events;
  auto platform = platform::create_platform();
  install_shortcut_handler(*platform, events);
  QtUiThread ui;
  QtWindowHost windows(*platform);
  PageActivity activity;
  CommandContext context{events, ui, windows, *platform, activity};
  Dispatcher dispatcher;
  register_commands(dispatcher, context);

  // Declared in this order so that every page goes before its profile.
  auto profile = make_profile();
  PageServices services{profile.get(), dispatcher, events};
  ControlWindow control(services);
  activity.set_view(&control);
  control.show();
  // The hidden windows exist from the start, but their pages load once the
  // control page has: loading three pages at once splits the cores and the UI
  // thread (which serves every page's requests) three ways, and the control
  // page is the one the user is waiting for.
  const PageServices hidden_pages{services.profile, services.dispatcher, services.events, &control};
  HiddenWindows hidden = create_hidden_windows(hidden_pages, windows);

  return QApplication::exec();
}

}  // namespace vantelo::shell
