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
