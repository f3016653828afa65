// Loads the extension's GNOME Shell 45+ form as that shell would: as ES
// modules under gjs, from its extension.js down through every module it
// imports, with stand-ins for the shell's own modules and typelibs (which
// exist only inside a running shell). Linking the module graph catches what
// a syntax check cannot: a wrong path, a name one module imports and the
// other does not export. Prints "loaded UUID" on success.
//
//   gjs -m load_modules_form.js COPY_OF_THE_EXTENSION_FOLDER
import system from 'system';

const [folder] = system.programArgs;
const metadata = { uuid: 'vantelo@vantelo.org', path: folder };
const { default: Extension } = await import(`file://${folder}/extension.js`);
const extension = new Extension(metadata);
for (const method of ['enable', 'disable'])
  if (typeof extension[method] !== 'function') throw new Error(`the extension has no ${method}()`);
print(`loaded ${extension.metadata.uuid}`);
