// The page's copy of the settings file. Reads come from memory; every change
// writes the whole map back, because the file belongs to this page alone and
// keys it does not know (added by hand, or by a newer version) must survive.
//
// Choices from before the settings file existed live in the page's web storage
// under the "vn." prefix; they are carried into the file once, at a launch that
// finds no file.
import { COMMANDS } from '../shared/host-names.js';

const OLD_PREFIX = 'vn.';

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// `invoke` is the bridge's command call, `logLine(message, level)` writes to
// the app's log and `storage` is the old web storage (or null when the page
// cannot reach it).
export function createSettingsCache({ invoke, logLine, storage }) {
  let values = {};
  let path = '';
  // Until the file's map (or the migrated one) is in, the cache holds only the
  // changes made meanwhile: saving that would write a few keys over the whole
  // file. They wait here and go out over the loaded map.
  let loaded = false;
  let early = {};

  // A value of the wrong kind (the file may be edited by hand) counts as absent.
  function get(key, fallback = '') {
    const value = loaded ? values[key] : early[key];
    return typeof value === 'string' ? value : fallback;
  }

  function save() {
    invoke(COMMANDS.saveSettings, { values: { ...values } }).catch((err) =>
      logLine(`could not save settings: ${err}`, 'error'),
    );
  }

  // Not awaited by callers: two quick changes send two saves in order, and the
  // last one carries both.
  function set(key, value) {
    if (!loaded) {
      early[key] = value;
      return;
    }
    if (values[key] === value) return;
    values[key] = value;
    save();
  }

  // The changes made while loading, over the loaded map; one save if any of
  // them changed it.
  function applyEarlyChanges() {
    const changed = Object.entries(early).filter(([key, value]) => values[key] !== value);
    early = {};
    loaded = true;
    if (changed.length === 0) return;
    Object.assign(values, Object.fromEntries(changed));
    save();
  }

  async function load() {
    // Both asked at once: each answer is a round trip through the host.
    const [answer, stored] = await Promise.all([
      invoke(COMMANDS.settingsFile).then(
        (file) => (typeof file === 'string' ? file : ''),
        () => '',
      ),
      invoke(COMMANDS.loadSettings).catch(() => null),
    ]);
    path = answer;
    if (isPlainObject(stored)) {
      values = { ...stored };
    } else {
      values = readOldEntries(storage);
      const count = Object.keys(values).length;
      if (count > 0) {
        logLine(`migrated ${count} setting(s) out of localStorage into the file`, 'info');
        // A failed save leaves no file, so the next launch migrates the same entries again.
        await invoke(COMMANDS.saveSettings, { values: { ...values } }).catch(() => {});
      }
    }
    applyEarlyChanges();
  }

  return {
    get,
    set,
    load,
    get path() {
      return path;
    },
  };
}

// Old entries are left where they are: they matter again only if no file exists.
function readOldEntries(storage) {
  const found = {};
  if (!storage) return found;
  try {
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (typeof key !== 'string' || !key.startsWith(OLD_PREFIX)) continue;
      found[key.slice(OLD_PREFIX.length)] = storage.getItem(key) ?? '';
    }
  } catch {
    // Storage the page may not touch holds nothing to migrate.
  }
  return found;
}
