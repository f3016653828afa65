// The page's settings cache against real web storage: the one-time migration
// of old "vn." entries, and writes that happen only on a change and always
// carry the whole map.
import { describe, expect, test } from 'vitest';
import { openControl } from './control-harness.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const env = usePagesInBrowser();
const open = (options) => openControl(env.browser, env.server.url, options);

const MIGRATED = 'info: migrated 2 setting(s) out of localStorage into the file';

describe('migration out of web storage', () => {
  test.each([
    {
      name: 'no file and no old entries: empty cache, no line, no write',
      settings: null,
      storage: { other: 'x' },
      saves: [],
      logged: false,
      role: [],
    },
    {
      name: 'no file and two old entries: both move into the file',
      settings: null,
      storage: { 'vn.role': 'view', 'vn.code': 'QWE567RSTU', unrelated: 'stays out' },
      saves: [{ role: 'view', code: 'QWE567RSTU' }],
      logged: true,
      role: ['view'],
    },
    {
      name: 'a file holding {} stops migration for good',
      settings: {},
      storage: { 'vn.role': 'view', 'vn.code': 'QWE567RSTU' },
      saves: [],
      logged: false,
      role: [],
    },
    {
      name: 'a settings file that cannot be read counts as none',
      answers: { [COMMANDS.loadSettings]: { error: 'cannot read settings.json: Permission denied' } },
      storage: { 'vn.role': 'view', 'vn.code': 'QWE567RSTU' },
      saves: [{ role: 'view', code: 'QWE567RSTU' }],
      logged: true,
      role: ['view'],
    },
  ])('$name', async ({ settings, answers, storage, saves, logged, role }) => {
    const control = await open({ settings, answers, storage });
    expect(await control.saves()).toEqual(saves);
    expect((await control.logLines()).includes(MIGRATED)).toBe(logged);
    expect(await control.pressed('role')).toEqual(role);
    if (saves.length) {
      // The old entries stay where they were.
      expect(await control.tab.evaluate(() => localStorage.getItem('vn.role'))).toBe('view');
    }
    await control.close();
  });

  test('the launch after a migration reads the file and migrates nothing', async () => {
    const first = await open({ settings: null, storage: { 'vn.role': 'point', 'vn.code': 'ABCDEFGH' } });
    const [written] = await first.saves();
    await first.close();
    const next = await open({ settings: written, storage: { 'vn.role': 'point', 'vn.code': 'ABCDEFGH' } });
    expect(await next.saves()).toEqual([]);
    expect((await next.logLines()).some((line) => line.includes('migrated'))).toBe(false);
    expect(await next.pressed('role')).toEqual(['point']);
    await next.close();
  });

  test('an old entry without a value migrates as empty text', async () => {
    const control = await open({ settings: null, storage: { 'vn.keep': '' } });
    expect(await control.saves()).toEqual([{ keep: '' }]);
    expect(await control.logLines()).toContain('info: migrated 1 setting(s) out of localStorage into the file');
    await control.close();
  });
});

describe('writes', () => {
  test('a choice equal to the stored one writes nothing; a change writes the whole map with unknown keys', async () => {
    const control = await open({ settings: { role: 'view', handEdited: 'yes', aimLater: '{"x":1}' } });
    await control.click('[data-role="view"]');
    expect(await control.saves()).toEqual([]);
    await control.click('[data-role="point"]');
    expect(await control.saves()).toEqual([{ role: 'point', handEdited: 'yes', aimLater: '{"x":1}' }]);
    await control.close();
  });

  test('a failed save is logged as an error and the choice holds for this run', async () => {
    const control = await open({
      settings: {},
      answers: { [COMMANDS.saveSettings]: { error: 'cannot write settings.json: No space left on device' } },
    });
    await control.click('[data-role="point"]');
    await control.waitFor(
      (name) => window.__vanteloTestHost.calls.some((c) => c.name === name && c.args.level === 'error'),
      COMMANDS.logLine,
    );
    expect(await control.logLines()).toContain(
      'error: could not save settings: cannot write settings.json: No space left on device',
    );
    expect(await control.pressed('role')).toEqual(['point']);
    await control.close();
  });

  test('two quick changes send two saves in order, the last carrying both', async () => {
    const control = await open({ settings: {} });
    await control.tab.evaluate(() => {
      document.querySelector('[data-role="view"]').click();
      document.getElementById('display').value = '2';
      document.getElementById('display').dispatchEvent(new Event('change'));
    });
    expect(await control.saves()).toEqual([{ role: 'view' }, { role: 'view', display: '2' }]);
    await control.close();
  });
});

describe('before the settings are loaded', () => {
  const STORED = { role: 'point', code: 'QWE567RSTU', 'aim.QWE567RSTU': '{"x":1,"y":2,"w":3,"h":4}', hotkey: 'Alt+K' };

  const clickRole = (control) => control.tab.click('[data-role="view"]', { force: true });
  test.each([
    ['a click on a role', clickRole],
    [
      'a click on a role, then a code typed',
      async (control) => {
        await clickRole(control);
        await control.tab.focus('#code');
        await control.tab.keyboard.type('ABCDEFGH');
      },
    ],
  ])('%s takes no effect, and the file is never written over', async (_name, act) => {
    const control = await open({ hold: [COMMANDS.loadSettings], ready: false });
    await control.waitFor((n) => window.__vanteloTestHost.held.some((h) => h.name === n), COMMANDS.loadSettings);
    await act(control);
    expect(await control.saves()).toEqual([]);

    await control.answerHeld(COMMANDS.loadSettings, { ok: STORED });
    await control.waitForReady();
    expect(await control.saves()).toEqual([]);
    expect(await control.pressed('role')).toEqual(['point']);
    expect(await control.tab.inputValue('#code')).toBe('QWE567RSTU');

    // From here on the controls take input as usual.
    await control.click('[data-role="view"]');
    expect(await control.saves()).toEqual([{ ...STORED, role: 'view' }]);
    await control.close();
  });
});
