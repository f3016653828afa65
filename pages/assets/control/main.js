// The control page. It grows with the room flow; for now it shows the build
// and proves the bridge works end to end.
import { invoke } from '../shared/bridge.js';

const status = document.getElementById('status-text');
const buildLine = document.getElementById('build-line');

async function start() {
  try {
    const info = await invoke('build_info');
    buildLine.textContent = `v${info.version} · ${info.commit} · ${info.os}`;
    status.textContent = 'Ready.';
  } catch (err) {
    status.textContent = `Could not reach the app: ${err}`;
  }
}

start();
