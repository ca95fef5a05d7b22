// The WebAssembly kernels against the best native ones on this machine, in
// the same run: bench/web/kernel_bench.cpp natively (build/, the processor's
// widest kernels) and as WebAssembly SIMD in node (V8, the engine of
// Chromium), RUNS times each, one after the other, both pinned to one
// processor; the fastest figure of each. Targets: wasm compose and mix at most
// 2x native.
//   cmake --build build-web --target kernel_bench   (make web configures it)
//   node bench/web/kernels.mjs [--native build/bench/web/kernel_bench]
//        [--wasm build-web/bench/web/kernel_bench.js] [--runs 5] [--cpu 2]
import { spawnSync } from 'node:child_process';

const options = { native: 'build/bench/web/kernel_bench', wasm: 'build-web/bench/web/kernel_bench.js', runs: 5, cpu: 2 };
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

const pinned = spawnSync('taskset', ['--version']).status === 0;
function run(command, args) {
  const full = pinned ? ['taskset', ['-c', String(options.cpu), command, ...args]] : [command, args];
  const result = spawnSync(full[0], full[1], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${command} failed: ${result.stderr}`);
  return JSON.parse(result.stdout.trim().split('\n').pop());
}

// The fastest of every figure over the runs.
function fastest(into, figures) {
  for (const [group, values] of Object.entries(figures)) {
    if (typeof values === 'number') into[group] = Math.min(into[group] ?? Infinity, values);
    else if (group !== 'default') {
      into[group] ??= {};
      for (const [name, ns] of Object.entries(values)) into[group][name] = Math.min(into[group][name] ?? Infinity, ns);
    } else into.default = values;
  }
}

const native = {};
const wasm = {};
for (let r = 0; r < Number(options.runs); ++r) {
  fastest(native, run(options.native, ['--rounds', '5']));
  fastest(wasm, run(process.execPath, [options.wasm, '--rounds', '5']));
}

const us = (ns) => (ns / 1000).toFixed(2);
console.log(`Fastest of ${options.runs} runs each${pinned ? `, pinned to processor ${options.cpu}` : ''}:`);
for (const group of ['compose', 'mix']) {
  const best = native[group][native.default[group]];
  const page = wasm[group][wasm.default[group]];
  const unit = group === 'compose' ? 'us a frame' : 'us a second of nine voices';
  console.log(`  ${group}: native ${native.default[group]} ${us(best)} ${unit}, wasm ${wasm.default[group]} ${us(page)} (plain ${us(wasm[group].plain)}); wasm/native ${(page / best).toFixed(2)} (target <= 2)`);
}
console.log(`  192000-byte copy: native ${us(native.copy192000)} us, wasm ${us(wasm.copy192000)} us`);
console.log('  wasm frame stages (us): ' + Object.entries(wasm.stages).map(([n, ns]) => `${n} ${us(ns)}`).join(', '));
console.log('  native frame stages (us): ' + Object.entries(native.stages).map(([n, ns]) => `${n} ${us(ns)}`).join(', '));
