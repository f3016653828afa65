// Builds the extension's two forms from one source: the module form that
// GNOME Shell 45 and later load, and the older form with legacy imports and
// init() that 43 and 44 load. The overlay's model comes from the shared
// modules the page's renderer used.
//
//   node gnome/extension/build.mjs OUT_FOLDER
//
// writes OUT_FOLDER/{legacy,modules}/gnome-shell/extensions/UUID/.
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, posix, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const UUID = 'vantelo@vantelo.org';
const FORMS = {
  legacy: { shellVersions: ['43', '44'], entry: 'entry-legacy.js' },
  modules: { shellVersions: ['45', '46', '47'], entry: 'entry-modules.js' },
};
// Folder in the extension -> where its files come from.
const FOLDERS = { src: join(here, 'src'), overlay: join(repo, 'pages', 'assets', 'overlay') };
const ENTRIES = new Set(Object.values(FORMS).map((form) => form.entry));

const IMPORT = /^import\s+(?:(\*\s+as\s+\w+)|(\w+)|\{([^}]*)\})\s+from\s+'([^']+)';\s*$/gm;

// The legacy importer's path for a module: imports.gi.St, imports.ui.main, Me.imports.src.draw.
function legacyModule(specifier, fileInExtension) {
  if (specifier.startsWith('gi://')) return `imports.gi.${specifier.slice(5).split('?')[0]}`;
  if (specifier === 'cairo') return 'imports.cairo';
  const shell = /^resource:\/\/\/org\/gnome\/shell\/(.+)\.js$/.exec(specifier);
  if (shell) return `imports.${shell[1].split('/').join('.')}`;
  if (specifier.startsWith('.')) {
    const path = posix.normalize(posix.join(posix.dirname(fileInExtension), specifier)).replace(/\.js$/, '');
    return `Me.imports${path
      .split('/')
      .map((part) => (/^[A-Za-z_]\w*$/.test(part) ? `.${part}` : `['${part}']`))
      .join('')}`;
  }
  throw new Error(`${fileInExtension}: no legacy form for the import of ${specifier}`);
}

// The module source in the legacy form: imports become constants, exports
// become the top-level `var`s and functions that the legacy importer exposes.
export function toLegacy(source, fileInExtension) {
  let needsMe = false;
  let out = source.replace(IMPORT, (_all, star, name, names, specifier) => {
    const module = legacyModule(specifier, fileInExtension);
    if (module.startsWith('Me.')) needsMe = true;
    if (star) return `const ${star.replace(/^\*\s+as\s+/, '')} = ${module};`;
    if (name) return `const ${name} = ${module};`;
    const fields = names
      .split(',')
      .map((part) => part.trim())
      .filter(Boolean)
      .map((part) => part.replace(/^(\w+)\s+as\s+(\w+)$/, '$1: $2'));
    return `const { ${fields.join(', ')} } = ${module};`;
  });
  if (/^export\s+(default|\{)/m.test(out))
    throw new Error(`${fileInExtension}: the legacy form has no default or list exports`);
  out = out
    .replace(/^export\s+(async\s+)?function\b/gm, '$1function')
    .replace(/^export\s+class\s+(\w+)/gm, 'var $1 = class $1')
    .replace(/^export\s+(const|let)\s+/gm, 'var ');
  if (needsMe) out = `const Me = imports.misc.extensionUtils.getCurrentExtension();\n${out}`;
  return out;
}

function metadata(form) {
  return `${JSON.stringify(
    {
      uuid: UUID,
      name: 'Vantelo',
      description:
        "Draws a Vantelo host's pointer and notes over the screen, and lets the Vantelo app read the pointer and bind its keys.",
      'shell-version': FORMS[form].shellVersions,
      url: 'https://vantelo.org',
      version: 1,
    },
    null,
    2,
  )}\n`;
}

export function build(outRoot) {
  for (const form of Object.keys(FORMS)) {
    const out = join(outRoot, form, 'gnome-shell', 'extensions', UUID);
    rmSync(out, { recursive: true, force: true });
    for (const [folder, source] of Object.entries(FOLDERS)) {
      mkdirSync(join(out, folder), { recursive: true });
      for (const file of readdirSync(source).filter((f) => f.endsWith('.js') && !ENTRIES.has(f))) {
        const text = readFileSync(join(source, file), 'utf8');
        const inExtension = `${folder}/${file}`;
        writeFileSync(join(out, folder, file), form === 'legacy' ? toLegacy(text, inExtension) : text);
      }
    }
    writeFileSync(join(out, 'extension.js'), readFileSync(join(here, 'src', FORMS[form].entry)));
    writeFileSync(join(out, 'metadata.json'), metadata(form));
  }
}

if (process.argv[1] && relative(process.argv[1], fileURLToPath(import.meta.url)) === '') {
  if (!process.argv[2]) {
    console.error('usage: node gnome/extension/build.mjs OUT_FOLDER');
    process.exit(2);
  }
  build(process.argv[2]);
}
