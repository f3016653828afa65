// The control page's settings cache with a scripted host.
import { describe, expect, test, vi } from 'vitest';
import { createSettingsCache } from '../../pages/assets/control/settings-cache.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

// A host that answers from `answers` ({ name: value | Error }) and records calls.
function scriptedHost(answers) {
  const calls = [];
  const lines = [];
  const invoke = async (name, args) => {
    calls.push({ name, args: structuredClone(args) });
    const answer = answers[name];
    if (answer instanceof Error) throw answer.message;
    return answer ?? null;
  };
  return { calls, lines, invoke, logLine: (msg, level) => lines.push(`${level}: ${msg}`) };
}

// Web storage holding `entries`, read as the page reads it.
function fakeStorage(entries) {
  const keys = Object.keys(entries);
  return { length: keys.length, key: (i) => keys[i], getItem: (key) => entries[key] ?? null };
}

const saves = (host) => host.calls.filter((c) => c.name === COMMANDS.saveSettings).map((c) => c.args.values);

describe('settings cache', () => {
  test('get: absent, null and values of another kind give the default; a present empty text does not', async () => {
    const host = scriptedHost({ [COMMANDS.loadSettings]: { empty: '', nothing: null, number: 3, text: 'x' } });
    const cache = createSettingsCache({ ...host, storage: null });
    await cache.load();
    expect([cache.get('missing', 'd'), cache.get('nothing', 'd'), cache.get('number', 'd')]).toEqual(['d', 'd', 'd']);
    expect([cache.get('empty', 'd'), cache.get('text', 'd'), cache.get('missing')]).toEqual(['', 'x', '']);
  });

  test('set: nothing for an equal value; otherwise the whole map, including keys the page does not know', async () => {
    const host = scriptedHost({ [COMMANDS.loadSettings]: { keep: '1', handEdited: { any: 'thing' } } });
    const cache = createSettingsCache({ ...host, storage: null });
    await cache.load();
    cache.set('keep', '1');
    expect(saves(host)).toEqual([]);
    cache.set('keep', '0');
    cache.set('mode', 'hold');
    expect(saves(host)).toEqual([
      { keep: '0', handEdited: { any: 'thing' } },
      { keep: '0', handEdited: { any: 'thing' }, mode: 'hold' },
    ]);
  });

  test('a failed save is logged at error level and the value holds', async () => {
    const host = scriptedHost({
      [COMMANDS.loadSettings]: {},
      [COMMANDS.saveSettings]: new Error('cannot write /x: Read-only file system'),
    });
    const cache = createSettingsCache({ ...host, storage: null });
    await cache.load();
    cache.set('role', 'view');
    await vi.waitFor(() =>
      expect(host.lines).toEqual(['error: could not save settings: cannot write /x: Read-only file system']),
    );
    expect(cache.get('role')).toBe('view');
  });

  // A change made before the map is in must not be saved alone over the
  // file: it waits and goes out once, over the loaded (or migrated) map.
  test.each([
    {
      name: 'a change over a stored map',
      stored: { keep: '1', 'aim.ABCDEFGH': '{"x":1}' },
      early: [['keep', '0']],
      saves: [{ keep: '0', 'aim.ABCDEFGH': '{"x":1}' }],
    },
    { name: 'a value equal to the stored one', stored: { keep: '1', mode: 'tap' }, early: [['keep', '1']], saves: [] },
    {
      name: 'two changes of one key',
      stored: { role: 'point' },
      early: [
        ['role', 'view'],
        ['role', 'point'],
      ],
      saves: [],
    },
    {
      name: 'a change over migrated entries',
      stored: null,
      storage: { 'vn.role': 'view' },
      early: [['code', 'ABCDEFGH']],
      saves: [{ role: 'view' }, { role: 'view', code: 'ABCDEFGH' }],
    },
  ])('set before load: $name', async ({ stored, storage, early, saves: expected }) => {
    const host = scriptedHost({ [COMMANDS.loadSettings]: stored });
    const cache = createSettingsCache({ ...host, storage: storage ? fakeStorage(storage) : null });
    const loading = cache.load();
    for (const [key, value] of early) cache.set(key, value);
    expect(saves(host)).toEqual([]);
    await loading;
    expect(saves(host)).toEqual(expected);
    const [key, value] = early.at(-1);
    expect(cache.get(key)).toBe(value);
  });

  test('storage that throws when read migrates nothing', async () => {
    const host = scriptedHost({});
    const storage = {
      get length() {
        throw new Error('SecurityError');
      },
    };
    const cache = createSettingsCache({ ...host, storage });
    await cache.load();
    expect(saves(host)).toEqual([]);
    expect(host.lines).toEqual([]);
  });
});
