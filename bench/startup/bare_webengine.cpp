// Three empty web views in one process: what any Qt WebEngine app with three
// windows costs before it does anything of its own.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView control, second, third;
  control.setWindowTitle("bare control");
  control.resize(480, 800);
  control.setHtml("<!doctype html><title>control</title>");
  control.show();
  for (QWebEngineView* view : {&second, &third}) {
    view->resize(1, 1);
    view->setHtml("<!doctype html><title>hidden</title>");
  }
  return QApplication::exec();
}
