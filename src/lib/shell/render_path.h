#pragma once
// Chooses between OpenGL and software drawing for the windows (see
// core/render_choice.h for why). Runs once the QApplication exists and before
// the first web view is made, which is when Qt and Chromium read the choice.
namespace vantelo::shell {

void choose_render_path();

}  // namespace vantelo::shell
