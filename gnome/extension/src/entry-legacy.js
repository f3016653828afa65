// GNOME Shell 43 and 44 load an extension through init().
const Me = imports.misc.extensionUtils.getCurrentExtension();

function init() {
  return new Me.imports.src.main.VanteloExtension();
}
