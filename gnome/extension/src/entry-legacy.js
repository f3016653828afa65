// GNOME Shell 43 and 44 load an extension through init().
const Me = imports.misc.extensionUtils.getCurrentExtension();

// eslint-disable-next-line no-unused-vars -- the shell calls it
function init() {
  return new Me.imports.src.main.VanteloExtension();
}
