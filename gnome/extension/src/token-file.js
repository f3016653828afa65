// The app's session token: the file `shell-token` in the folder of its
// single-instance socket, which is XDG_RUNTIME_DIR when that is a private
// folder of ours, else vantelo-UID in the temporary folder.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';

const ATTRIBUTES = 'standard::type,standard::is-symlink,unix::uid,unix::mode';

// null when `path` is a private folder of ours (or a private file, for
// `kind` file, whose mode must then be 0600), else why not.
function privateFault(path, kind) {
  let info;
  try {
    info = Gio.File.new_for_path(path).query_info(ATTRIBUTES, Gio.FileQueryInfoFlags.NOFOLLOW_SYMLINKS, null);
  } catch (err) {
    return `${path}: ${err.message}`;
  }
  if (info.get_is_symlink()) return `${path} is a link`;
  const type = info.get_file_type();
  if (kind === 'folder' && type !== Gio.FileType.DIRECTORY) return `${path} is not a folder`;
  if (kind === 'file' && type !== Gio.FileType.REGULAR) return `${path} is not a file`;
  const uid = info.get_attribute_uint32('unix::uid');
  if (uid !== getUid()) return `${path} belongs to uid ${uid}`;
  const mode = info.get_attribute_uint32('unix::mode') & 0o7777;
  const wanted = kind === 'folder' ? 0o700 : 0o600;
  if (mode !== wanted) return `${path} has mode ${mode.toString(8)}, not ${wanted.toString(8)}`;
  return null;
}

function getUid() {
  return new Gio.Credentials().get_unix_user();
}

export function tokenFolder() {
  const runtime = GLib.getenv('XDG_RUNTIME_DIR') ?? '';
  if (runtime.startsWith('/') && !privateFault(runtime, 'folder')) return runtime;
  return GLib.build_filenamev([GLib.get_tmp_dir(), `vantelo-${getUid()}`]);
}

// {token} or {error}: the file is read at every Open, so a restarted app's
// new token is the one that counts.
export function readToken() {
  const folder = tokenFolder();
  const folderFault = privateFault(folder, 'folder');
  if (folderFault) return { error: folderFault };
  const path = GLib.build_filenamev([folder, 'shell-token']);
  const fault = privateFault(path, 'file');
  if (fault) return { error: fault };
  try {
    const [, bytes] = GLib.file_get_contents(path);
    return { token: new TextDecoder().decode(bytes).trim() };
  } catch (err) {
    return { error: `${path}: ${err.message}` };
  }
}
