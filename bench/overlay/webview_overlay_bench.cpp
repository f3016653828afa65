// The baseline of bench/overlay/run.js: a bare web view in the same kind of
// window as the native overlay, showing the web overlay page of
// bench/overlay/web (a full-window canvas) and fed the same scripted marks. The events reach the page through
// one script call per tick, as text, as the app's bridge carried them.
//
//   webview-overlay-bench URL idle|wisp|pulses|notes
// URL is that page served on loopback. Prints "ready" once the page's
// module has run and the load starts; answers each "count" line on standard
// input with "count FRAMES 0" (animation frames the page ran); ends with its
// input.
#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <cstdio>

#include "bench_window.h"

namespace {

// Before the page's scripts: the stand-in for the native bridge that the
// page's bridge module looks for, and a count of the page's animation frames.
constexpr char kPageHost[] = R"js((() => {
  const listeners = [];
  window.__benchFrames = 0;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((T) => { window.__benchFrames++; callback(T); });
  window.__vanteloTestHost = {
    invoke: (name, args, callback) => queueMicrotask(() => callback('{"ok":null}')),
    emitted: { connect: (fn) => listeners.push(fn) },
    deliver: (events) => { for (const [name, text] of events) for (const fn of listeners) fn(name, text); },
  };
})();)js";

void when_page_ready(QWebEnginePage* page, std::function<void()> ready) {
  page->runJavaScript("document.readyState === 'complete' && !!window.__VANTELO__",
                      [page, ready](const QVariant& answer) {
                        if (answer.toBool())
                          ready();
                        else
                          QTimer::singleShot(50, page, [page, ready] { when_page_ready(page, ready); });
                      });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  const auto load = vantelo::bench::parse_load(argc > 2 ? argv[2] : "");
  if (!load) {
    std::fprintf(stderr, "usage: webview-overlay-bench URL idle|wisp|pulses|notes\n");
    return 2;
  }
  QWebEngineView view;
  vantelo::bench::make_overlay_window(view);
  view.setContextMenuPolicy(Qt::NoContextMenu);
  QWebEngineScript host;
  host.setName("bench host");
  host.setInjectionPoint(QWebEngineScript::DocumentCreation);
  host.setWorldId(QWebEngineScript::MainWorld);
  host.setSourceCode(kPageHost);
  view.page()->scripts().insert(host);
  view.page()->setBackgroundColor(Qt::transparent);
  view.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
  view.show();

  QWebEnginePage* page = view.page();
  vantelo::bench::LoadDriver driver(*load, [page](const auto& events, double) {
    vantelo::Json batch = vantelo::Json::array();
    for (const auto& event : events) batch.push_back({event.name, event.payload.dump()});
    page->runJavaScript(QString::fromStdString("window.__vanteloTestHost.deliver(" + batch.dump() + ")"));
  });
  vantelo::bench::StdinCommands commands([page] {
    page->runJavaScript("window.__benchFrames", [](const QVariant& frames) {
      std::printf("count %lld 0\n", frames.toLongLong());
      std::fflush(stdout);
    });
  });
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, &driver](bool ok) {
    if (!ok) {
      std::fprintf(stderr, "webview-overlay-bench: the page did not load\n");
      QCoreApplication::exit(1);
      return;
    }
    when_page_ready(page, [&driver] {
      driver.start();
      std::printf("ready\n");
      std::fflush(stdout);
    });
  });
  return QApplication::exec();
}
