// A process and everything it started, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

function readStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), start: fields[19] };
  } catch {
    return null;
  }
}

// The process and all its descendants: pid -> { ticks, start }.
export function processTree(pid) {
  const stats = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readStat(entry);
    if (stat) stats.set(Number(entry), stat);
  }
  const children = new Map();
  for (const [p, s] of stats) {
    if (!children.has(s.ppid)) children.set(s.ppid, []);
    children.get(s.ppid).push(p);
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) || []));
  return new Map(all.filter((p) => stats.has(p)).map((p) => [p, stats.get(p)]));
}

// CPU ticks (1/100 s) spent between two readings of processTree, counting
// only processes alive at both (a helper that started or ended in between is
// rare; its share is left out rather than guessed): the total and each
// process's part.
export function ticksBetween(before, after) {
  let total = 0;
  const byPid = {};
  for (const [p, s] of after) {
    const b = before.get(p);
    if (!b || b.start !== s.start) continue;
    total += s.ticks - b.ticks;
    byPid[p] = s.ticks - b.ticks;
  }
  return { total, byPid };
}

// The ticks above as a share of one core, in percent, over `elapsedMs`.
export const percentOfCore = (ticks, elapsedMs) => (100 * ticks * 10) / elapsedMs;
