// What the two Debian packages hold and say of themselves, and what the
// packaging tools and validators make of them.
import { describe, expect, test } from 'vitest';
import { execFile } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { buildDir, buildVersion } from '../support/build.js';

const run = promisify(execFile);
const dir = process.env.VANTELO_PACKAGE_DIR;
const VERSION = buildVersion();
const deb = (name) =>
  join(
    dir,
    readdirSync(dir).find((file) => file.startsWith(`${name}_`) && file.endsWith('.deb')),
  );
const root = (name) => join(dir, 'root', name);

// Runs `command` and resolves with its status and output, failing or not.
const outcome = (command, args) =>
  run(command, args).then(
    ({ stdout, stderr }) => ({ code: 0, stdout, stderr }),
    (err) => ({ code: err.code, stdout: err.stdout, stderr: err.stderr }),
  );

const field = async (name, key) => (await run('dpkg-deb', ['-f', deb(name), key])).stdout.trim();

const icons = [16, 24, 32, 48, 64, 128, 256, 512].map(
  (size) => `/usr/share/icons/hicolor/${size}x${size}/apps/com.quorbel.vantelo.png`,
);
// The Wayland helper rides along where the build could make it.
const layerHelper = existsSync(join(buildDir(), 'layer', 'vantelo-layer'));
const helperFiles = layerHelper ? ['/usr/bin/vantelo-layer', '/usr/share/man/man1/vantelo-layer.1.gz'] : [];
const helperDepends = layerHelper
  ? [/^libqt5widgets5 \(>= 5\./, /^liblayershellqtinterface5 \(>= /, /^qtwayland5$/, /^layer-shell-qt$/]
  : [];

// The GNOME Shell extension, in the form for Debian 12's GNOME Shell 43.
const extensionFolder = join(buildDir(), 'gnome', 'legacy', 'gnome-shell', 'extensions', 'vantelo@vantelo.org');
const extensionFiles = readdirSync(extensionFolder, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) =>
    join(entry.parentPath, entry.name).replace(
      extensionFolder,
      '/usr/share/gnome-shell/extensions/vantelo@vantelo.org',
    ),
  );

const packages = {
  vantelo: {
    files: [
      '/usr/bin/vantelo',
      '/usr/share/applications/com.quorbel.vantelo.desktop',
      '/usr/share/doc/vantelo/changelog.gz',
      '/usr/share/doc/vantelo/copyright',
      ...icons,
      '/usr/share/icons/hicolor/scalable/apps/com.quorbel.vantelo.svg',
      '/usr/share/man/man1/vantelo.1.gz',
      '/usr/share/metainfo/com.quorbel.vantelo.metainfo.xml',
      ...helperFiles,
      ...extensionFiles,
    ],
    // From dpkg-shlibdeps, with a version each; the platform plugin by hand.
    depends: [
      /^libc6 \(>= /,
      /^libqt6core6 \(>= 6\./,
      /^libqt6network6 \(>= 6\./,
      /^libqt6webenginecore6 \(>= 6\./,
      /^libqt6webenginewidgets6 \(>= 6\./,
      /^libqt6widgets6 \(>= 6\./,
      /^libx11-6 \(>= /,
      /^libxi6 \(>= /,
      /^libxrandr2 \(>= /,
      /^qt6-qpa-plugins$/,
      ...helperDepends,
    ],
  },
  'vantelo-relay': {
    files: [
      '/etc/default/vantelo-relay',
      '/lib/systemd/system/vantelo-relay.service',
      '/usr/bin/vantelo-relay',
      '/usr/share/doc/vantelo-relay/README.md',
      '/usr/share/doc/vantelo-relay/changelog.gz',
      '/usr/share/doc/vantelo-relay/copyright',
      '/usr/share/man/man1/vantelo-relay.1.gz',
    ],
    depends: [/^libc6 \(>= /, /^libssl3 \(>= /, /^libstdc\+\+6 \(>= /],
  },
};

describe.each(Object.entries(packages))('%s', (name, expected) => {
  test('holds exactly its files, at their paths, the binary stripped', async () => {
    const { stdout } = await run('dpkg-deb', ['-c', deb(name)]);
    const files = stdout
      .split('\n')
      .filter((line) => /^[-l]/.test(line))
      .map((line) => line.split(/\s+/)[5].replace(/^\./, ''))
      .sort();
    expect(files).toEqual([...expected.files].sort());
    const binary = join(root(name), 'usr/bin', name);
    expect((await run('file', ['-b', binary])).stdout).toMatch(/ELF 64-bit .* stripped/);
    expect((await run('file', ['-b', binary])).stdout).not.toMatch(/not stripped|with debug_info/);
  });

  test("says the project's version and what it needs to run", async () => {
    expect(await field(name, 'Package')).toBe(name);
    expect(await field(name, 'Version')).toBe(VERSION);
    const depends = (await field(name, 'Depends')).split(/,\s*/);
    for (const wanted of expected.depends)
      expect(
        depends.some((d) => wanted.test(d)),
        String(wanted),
      ).toBe(true);
    expect(depends.filter((d) => /-dev\b/.test(d))).toEqual([]);
  });

  test('has no lintian errors or warnings', async () => {
    const lint = await outcome('lintian', ['--fail-on', 'error,warning', deb(name)]);
    expect(lint.stdout).toBe('');
    expect(lint.code).toBe(0);
  });
});

describe('the relay service', () => {
  test('keeps its options in a conffile and its maintainer scripts are sound shell', async () => {
    const control = mkdtempSync(join(tmpdir(), 'vantelo-control-'));
    try {
      await run('dpkg-deb', ['-e', deb('vantelo-relay'), control]);
      expect((await run('cat', [join(control, 'conffiles')])).stdout).toBe('/etc/default/vantelo-relay\n');
      for (const script of ['postinst', 'prerm', 'postrm']) await run('sh', ['-n', join(control, script)]);
    } finally {
      rmSync(control, { recursive: true, force: true });
    }
  });

  test('passes systemd-analyze verify, and security rates it at most 2.0', async () => {
    // verify reads the unit as the packaged files would be installed, with
    // the targets it refers to from this machine beside it.
    const system = mkdtempSync(join(tmpdir(), 'vantelo-root-'));
    try {
      cpSync(root('vantelo-relay'), system, { recursive: true });
      for (const file of readdirSync('/lib/systemd/system').filter((f) => f.endsWith('.target'))) {
        cpSync(join('/lib/systemd/system', file), join(system, 'lib/systemd/system', file));
      }
      const verify = await outcome('systemd-analyze', [
        'verify',
        '--man=no',
        `--root=${system}`,
        '/lib/systemd/system/vantelo-relay.service',
      ]);
      expect(verify).toMatchObject({ code: 0, stderr: '' });
    } finally {
      rmSync(system, { recursive: true, force: true });
    }
    const unit = join(root('vantelo-relay'), 'lib/systemd/system/vantelo-relay.service');
    const security = await outcome('systemd-analyze', ['security', '--offline=yes', unit]);
    const score = Number(/Overall exposure level for vantelo-relay\.service: ([\d.]+)/.exec(security.stdout)?.[1]);
    expect(score).toBeLessThanOrEqual(2.0);
  });
});

describe('the desktop files', () => {
  test('the desktop entry validates, names the binary and the icon, in Network and Utility', async () => {
    const file = join(root('vantelo'), 'usr/share/applications/com.quorbel.vantelo.desktop');
    const check = await outcome('desktop-file-validate', [file]);
    expect(check.code).toBe(0);
    expect(check.stdout + check.stderr).not.toMatch(/error|warning/);
    const text = (await run('cat', [file])).stdout;
    expect(text).toMatch(/^Exec=vantelo$/m);
    expect(text).toMatch(/^Icon=com\.quorbel\.vantelo$/m);
    expect(text).toMatch(/^Categories=Network;Utility;$/m);
  });

  test('the AppStream metadata validates offline and says what Vantelo does not do', async () => {
    const file = join(root('vantelo'), 'usr/share/metainfo/com.quorbel.vantelo.metainfo.xml');
    const check = await outcome('appstreamcli', ['validate', '--no-net', '--pedantic', file]);
    expect(check).toMatchObject({ code: 0 });
    expect(check.stdout).toMatch(/Validation was successful/);
    const text = (await run('cat', [file])).stdout;
    expect(text).toMatch(/does not capture/);
    expect(text).toMatch(/does not control/);
    expect(text).toMatch(new RegExp(`<release version="${VERSION.replaceAll('.', '\\.')}"`));
  });

  test('every icon is a PNG of its size', async () => {
    for (const icon of icons) {
      const size = /(\d+)x\1/.exec(icon)[1];
      const { stdout } = await run('file', ['-b', join(root('vantelo'), icon)]);
      expect(stdout, icon).toMatch(new RegExp(`^PNG image data, ${size} x ${size},`));
    }
  });
});
