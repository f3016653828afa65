// Checks every tracked text file against the rules .editorconfig gives it:
// charset, line ends, final newline, trailing whitespace and indent style.
// Prints one line per fault and exits 1 when there is any.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { parseSync } from 'editorconfig';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const files = execFileSync('git', ['ls-files', '-z'], { cwd: root, encoding: 'utf8' }).split('\0').filter(Boolean);
const binary = /\.(png|ico|woff2?|ttf|jpg|gif|pdf|bin)$/i;

function faults(file, text, rules) {
  const found = [];
  if (rules.charset === 'utf-8' && text.includes('\uFFFD')) found.push('not UTF-8');
  if (rules.end_of_line === 'lf' && text.includes('\r')) found.push('carriage return in line ends');
  if (rules.insert_final_newline === true && text.length > 0 && !text.endsWith('\n')) found.push('no final newline');
  text.split('\n').forEach((line, index) => {
    const where = `line ${index + 1}`;
    if (rules.trim_trailing_whitespace === true && /[ \t]+$/.test(line)) found.push(`${where}: trailing whitespace`);
    if (rules.indent_style === 'space' && /^ *\t/.test(line)) found.push(`${where}: tab in indent`);
  });
  return found;
}

let bad = 0;
for (const file of files) {
  if (binary.test(file)) continue;
  const full = path.join(root, file);
  const rules = parseSync(full, { root });
  const text = readFileSync(full).toString('utf8');
  for (const fault of faults(file, text, rules)) {
    console.log(`${file}: ${fault}`);
    bad += 1;
  }
}
process.exit(bad ? 1 : 0);
