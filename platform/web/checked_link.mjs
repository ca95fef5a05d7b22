// Runs the page program's link (the command after this script's name) and
// fails it when the list of calls that may suspend (asyncify_only.txt) names
// a function the program does not have: such a call would then not be made
// able to wait, and the page would break where it waits.
// node checked_link.mjs COMMAND ARGUMENT...
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';

const [command, ...args] = process.argv.slice(2);
const run = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 26 });
if (run.error) throw run.error;
process.stdout.write(run.stdout);
process.stderr.write(run.stderr);
const unmatched = `${run.stdout}\n${run.stderr}`.split('\n').filter((l) => /Asyncify \w+list contained a non-/.test(l));
if (run.status === 0 && unmatched.length) {
  console.error(`checked_link: the list of calls that may suspend names functions the program lacks:\n${unmatched.join('\n')}`);
  // No program is left behind for the next build to take as made.
  const out = args[args.indexOf('-o') + 1];
  if (args.includes('-o')) for (const file of [out, out.replace(/\.js$/, '.wasm')]) fs.rmSync(file, { force: true });
  process.exit(1);
}
process.exit(run.status ?? 1);
