// The control page's start-up: what it restores from the settings, in which
// order it asks the host, and how it copes with failures and odd files.
import { describe, expect, test } from 'vitest';
import { SETTINGS_PATH, openControl } from './control-harness.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const env = usePagesInBrowser();
const open = (options) => openControl(env.browser, env.server.url, options);

function sectionsShown(control) {
  return control.tab.evaluate(() =>
    [...document.querySelectorAll('main > section')].filter((s) => !s.hidden).map((s) => s.id),
  );
}

describe('start-up', () => {
  test('restores the stored role, code and display, in the fixed order, writing nothing', async () => {
    const control = await open({ settings: { role: 'view', code: 'QWE567RSTU', display: '2', note: 'kept' } });
    const names = (await control.calls()).map((c) => c.name).filter((n) => n !== COMMANDS.logLine);
    expect(names).toEqual([
      COMMANDS.settingsFile,
      COMMANDS.loadSettings,
      COMMANDS.buildInfo,
      COMMANDS.displays,
      COMMANDS.desktopInfo,
    ]);
    expect(await control.pressed('role')).toEqual(['view']);
    expect(await control.tab.inputValue('#code')).toBe('QWE567RSTU');
    expect(await control.tab.inputValue('#display')).toBe('2');
    const options = await control.tab.$$eval('#display option', (o) => o.map((x) => [x.value, x.textContent]));
    expect(options).toEqual([
      ['1', 'LEFT — 1440 × 900'],
      ['2', 'RIGHT — 1280 × 800'],
    ]);
    expect(await sectionsShown(control)).toEqual(['role-step', 'room-step', 'display-step', 'connect-step']);
    expect(await control.connection()).toEqual({
      face: 'Connect',
      on: false,
      disabled: false,
      status: 'Not connected',
      dot: 'dot',
    });
    expect(await control.text('settings-path')).toBe(SETTINGS_PATH);
    expect(await control.text('build')).toMatch(/^v0\.8\.0 · abc1234 · \S/);
    expect(await control.saves()).toEqual([]);
    expect(control.errors).toEqual([]);
    await control.close();
  });

  test('with no stored role only the role step shows, and choosing one shows its sections', async () => {
    const control = await open();
    expect(await sectionsShown(control)).toEqual(['role-step']);
    await control.click('[data-role="point"] .s');
    expect(await sectionsShown(control)).toEqual([
      'role-step',
      'room-step',
      'connect-step',
      'aim-step',
      'arm-step',
      'text-step',
    ]);
    expect(await control.pressed('role')).toEqual(['point']);
    expect(await control.saves()).toEqual([{ role: 'point' }]);
    await control.click('[data-role="view"]');
    expect(await sectionsShown(control)).toEqual(['role-step', 'room-step', 'display-step', 'connect-step']);
    expect(await control.connection()).toMatchObject({ face: 'Connect', disabled: true });
    await control.close();
  });

  test.each([
    ['a display that is gone', { role: 'view', display: '9' }, '1'],
    ['a display id of the wrong kind', { role: 'view', display: 2 }, '1'],
    ['no display stored', { role: 'view' }, '1'],
  ])('%s leaves the list on its first entry', async (_name, settings, shown) => {
    const control = await open({ settings });
    expect(await control.tab.inputValue('#display')).toBe(shown);
    await control.close();
  });

  test.each([
    ['an array', ['role', 'view']],
    ['a string', 'role=view'],
    ['a number', 7],
  ])('a settings document that is %s starts with defaults and migrates', async (_name, document) => {
    const control = await open({ settings: document, storage: { 'vn.code': 'ABCDEFGH' } });
    expect(await control.pressed('role')).toEqual([]);
    expect(await control.tab.inputValue('#code')).toBe('ABCDEFGH');
    expect(await control.saves()).toEqual([{ code: 'ABCDEFGH' }]);
    await control.close();
  });

  test('stored values of the wrong kind count as absent', async () => {
    const control = await open({ settings: { role: ['view'], code: 12345678, display: null } });
    expect(await control.pressed('role')).toEqual([]);
    expect(await control.tab.inputValue('#code')).toBe('');
    expect(await control.saves()).toEqual([]);
    expect(control.errors).toEqual([]);
    await control.close();
  });

  test('failing start-up commands: no build label, no restore without displays, controls still work', async () => {
    const control = await open({
      settings: { role: 'view', code: 'QWE567RSTU' },
      answers: {
        [COMMANDS.settingsFile]: { error: 'no home' },
        [COMMANDS.buildInfo]: { error: 'no build info' },
        [COMMANDS.displays]: { error: 'display list timed out' },
      },
    });
    expect(await control.text('build')).toBe('');
    expect(await control.pressed('role')).toEqual([]);
    expect(await control.tab.inputValue('#code')).toBe('');
    expect(await control.tab.$$eval('#display option', (o) => o.length)).toBe(0);
    await control.click('[data-role="view"]');
    await control.tab.fill('#code', 'QWE567RSTU');
    expect(await control.connection()).toMatchObject({ disabled: false });
    expect(await control.text('settings-path')).toBe('');
    await control.close();

    const noPath = await open({ answers: { [COMMANDS.settingsFile]: { error: 'no home' } } });
    expect(await noPath.text('settings-path')).toBe('a config file');
    await noPath.close();
  });

  test('a build for Windows can only receive: a stored "point" becomes "view"', async () => {
    const control = await open({
      settings: { role: 'point' },
      answers: {
        [COMMANDS.buildInfo]: { ok: { version: '0.8.0', commit: 'abc1234', built: '1765814400', os: 'windows' } },
      },
    });
    const point = await control.tab.$eval('[data-role="point"]', (b) => ({
      disabled: b.disabled,
      title: b.title,
      second: b.querySelector('.s').textContent,
    }));
    expect(point).toEqual({
      disabled: true,
      title: 'Pointing from Windows is not built yet — this build can receive only.',
      second: 'Not on Windows yet',
    });
    expect(await control.pressed('role')).toEqual(['view']);
    expect(await control.saves()).toEqual([{ role: 'view' }]);
    await control.tab.click('[data-role="point"]', { force: true });
    expect(await control.pressed('role')).toEqual(['view']);
    await control.close();
  });

  test('the build label gives the build time in the locale, without year or seconds', async () => {
    const control = await open();
    const expected = await control.tab.evaluate(() =>
      new Date(1765814400 * 1000).toLocaleString(undefined, {
        day: 'numeric',
        month: 'short',
        hour: '2-digit',
        minute: '2-digit',
      }),
    );
    expect(await control.text('build')).toBe(`v0.8.0 · abc1234 · ${expected}`);
    expect(expected).not.toMatch(/2025/);
    await control.close();
  });
});
