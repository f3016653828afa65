// The extension's two forms, made from one source by gnome/extension/build.mjs:
// the legacy form runs in the e2e tests' GNOME Shell 43; the 45+ form is
// loaded here under gjs as ES modules (load_modules_form.js), with the
// shell's own modules stood in for, to catch syntax and import errors.
import { execFile } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { promisify } from 'node:util';
import { describe, expect, test } from 'vitest';
import { build, toLegacy } from '../../gnome/extension/build.mjs';

const run = promisify(execFile);
const gjs = ['/usr/bin/gjs', '/usr/local/bin/gjs'].find(existsSync);
const UUID = 'vantelo@vantelo.org';

// What the shell gives a module of its own, reduced to what loading needs.
const STAND_INS = {
  'resource:///org/gnome/shell/ui/main.js': 'export const layoutManager = {}; export const wm = {};\n',
  'resource:///org/gnome/shell/extensions/extension.js':
    'export class Extension { constructor(metadata) { this.metadata = metadata; } }\n',
  // Typelibs that only the running shell puts on the path.
  'gi://St': 'export default {};\n',
  'gi://Clutter': 'export default {};\n',
  'gi://Cogl': 'export default {};\n',
  'gi://Meta': 'export default {};\n',
  'gi://Shell': 'export default {};\n',
};

function jsFiles(folder) {
  return readdirSync(folder, { recursive: true })
    .filter((f) => f.endsWith('.js'))
    .map((f) => join(folder, f));
}

describe('the extension build', () => {
  const out = mkdtempSync(join(tmpdir(), 'vantelo-gnome-build-'));
  build(out);
  const form = (name) => join(out, name, 'gnome-shell', 'extensions', UUID);

  test('each form declares the shell versions that load it', () => {
    expect(JSON.parse(readFileSync(join(form('legacy'), 'metadata.json'), 'utf8'))).toMatchObject({
      uuid: UUID,
      'shell-version': ['43', '44'],
    });
    expect(JSON.parse(readFileSync(join(form('modules'), 'metadata.json'), 'utf8'))['shell-version']).toEqual([
      '45',
      '46',
      '47',
    ]);
    // The same files in both, the shared overlay model among them.
    const list = (name) =>
      jsFiles(form(name))
        .map((f) => relative(form(name), f))
        .sort();
    expect(list('legacy')).toEqual(list('modules'));
    expect(list('legacy')).toEqual(expect.arrayContaining(['overlay/model.js', 'overlay/frame.js', 'extension.js']));
  });

  test.each([
    ["import St from 'gi://St';", 'src/a.js', 'const St = imports.gi.St;'],
    ["import Cairo from 'cairo';", 'src/a.js', 'const Cairo = imports.cairo;'],
    ["import * as Main from 'resource:///org/gnome/shell/ui/main.js';", 'src/a.js', 'const Main = imports.ui.main;'],
    [
      "import {\n  a,\n  b as c,\n} from '../overlay/model.js';",
      'src/a.js',
      'const Me = imports.misc.extensionUtils.getCurrentExtension();\nconst { a, b: c } = Me.imports.overlay.model;',
    ],
    ["import { View } from './overlay-view.js';", 'src/a.js', "Me.imports.src['overlay-view']"],
    ['export const X = 1;', 'src/a.js', 'var X = 1;'],
    ['export function f() {}', 'src/a.js', 'function f() {}'],
    ['export class K {}', 'src/a.js', 'var K = class K {}'],
  ])('legacy form of %j', (source, file, expected) => {
    expect(toLegacy(source, file)).toContain(expected);
  });

  test('a form the legacy importer cannot express is refused', () => {
    expect(() => toLegacy('export default class {}', 'src/a.js')).toThrow(/no default/);
    expect(() => toLegacy("import x from 'https://example.org/x.js';", 'src/a.js')).toThrow(/no legacy form/);
  });

  test.skipIf(!gjs)('the 45+ form loads under gjs as ES modules', async () => {
    const copy = join(out, 'load', UUID);
    cpSync(form('modules'), copy, { recursive: true });
    const standIns = join(out, 'load', 'stand-ins');
    mkdirSync(standIns);
    const standInFor = {};
    Object.entries(STAND_INS).forEach(([specifier, text], i) => {
      writeFileSync(join(standIns, `${i}.js`), text);
      standInFor[specifier] = join(standIns, `${i}.js`);
    });
    for (const file of jsFiles(copy)) {
      let text = readFileSync(file, 'utf8');
      for (const [specifier, path] of Object.entries(standInFor))
        text = text.replaceAll(`'${specifier}'`, `'file://${path}'`);
      writeFileSync(file, text);
    }
    const { stdout } = await run(gjs, ['-m', join(import.meta.dirname, 'load_modules_form.js'), copy]);
    expect(stdout.trim()).toBe(`loaded ${UUID}`);

    // And a broken import is caught, not passed over.
    const broken = join(copy, 'src', 'session.js');
    writeFileSync(broken, readFileSync(broken, 'utf8').replace('import { Keys }', 'import { Keyz }'));
    await expect(run(gjs, ['-m', join(import.meta.dirname, 'load_modules_form.js'), copy])).rejects.toThrow(/Keyz/);
    rmSync(out, { recursive: true, force: true });
  });
});
