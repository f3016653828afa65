/*
 * At start, asks OpenGL which renderer it uses. When choose_software_rendering says so, it sets
 * QT_QUICK_BACKEND and QTWEBENGINE_CHROMIUM_FLAGS to draw in software. Otherwise it only logs the
 * drawing path that stays.
 */
#include "shell/render_path.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <memory>
#include <string>

#include "core/render_choice.h"
#include "log/log.h"

namespace vantelo::shell {
namespace {

// GL_RENDERER of the context Qt shares between its windows, or empty when
// there is no working OpenGL at all.
std::string gl_renderer() {
  // A temporary context is made only when Qt has no shared one, and it is destroyed on return.
  std::unique_ptr<QOpenGLContext> own;
  QOpenGLContext* context = QOpenGLContext::globalShareContext();
  if (context == nullptr) {
    own = std::make_unique<QOpenGLContext>();
    if (!own->create()) return {};
    context = own.get();
  }
  // The offscreen surface takes the context's own format, so makeCurrent can bind the two.
  QOffscreenSurface surface;
  surface.setFormat(context->format());
  surface.create();
  // Any failure here gives an empty name, which choose_software_rendering reads as no OpenGL at
  // all.
  if (!surface.isValid() || !context->makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
  // A null from glGetString is taken as an empty name.
  std::string renderer = name != nullptr ? name : "";
  // The context is released so it is not left current on this thread.
  context->doneCurrent();
  return renderer;
}

}  // namespace

void choose_render_path() {
  const std::string renderer = gl_renderer();
  const std::string flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  std::optional<std::string> backend;
  // This tells an unset variable apart from one set to empty. choose_software_rendering treats
  // both alike and decides itself.
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) backend = qEnvironmentVariable("QT_QUICK_BACKEND").toStdString();
  const auto software =
      choose_software_rendering(renderer, backend ? std::optional<std::string_view>(*backend) : std::nullopt, flags);
  if (!software) {
    logging::info("drawing with " + (renderer.empty() ? std::string("Qt's default") : "OpenGL: " + renderer));
    return;
  }
  qputenv("QT_QUICK_BACKEND", QByteArray::fromStdString(software->quick_backend));
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(software->chromium_flags));
  logging::info("drawing in software: " + software->reason);
}

}  // namespace vantelo::shell
