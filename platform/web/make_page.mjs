// Puts the page together: the template with the program's script, its
// WebAssembly gzip-compressed (by zopfli, the smallest gzip there is) and
// base64-encoded (the page inflates it with the browser's
// DecompressionStream), the text screen's font and the icon
// (base64), and the page's own script (its parts in one function's scope).
// Both scripts are minified (terser, pinned in package-lock.json here).
// node make_page.mjs ZOPFLI TEMPLATE MODULE.js MODULE.wasm FONT.bin ICON.png OUT.html PAGE.js...
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

let minify;
try {
  ({ minify } = await import('terser'));
} catch {
  console.error('make_page: terser is missing (scripts/install-deps web installs it)');
  process.exit(1);
}

const [zopfli, template, moduleJs, moduleWasm, fontBin, iconPng, out, ...pageParts] = process.argv.slice(2);
const wasm = execFileSync(zopfli, ['--gzip', '--i50', '-c', moduleWasm], { maxBuffer: 1 << 26 });
const font = fs.readFileSync(fontBin);
if (font.length !== 4096) throw new Error(`${fontBin}: ${font.length} bytes, not 4096`);

const kMinify = { ecma: 2020, compress: { passes: 2 }, mangle: true, format: { comments: false } };
async function minified(source, name) {
  const result = await minify(source, kMinify);
  if (!result.code) throw new Error(`${name}: terser gave nothing`);
  // A script element ends at the first "</script": none may be inside.
  return result.code.replaceAll('</script', '<\\/script');
}

const moduleScript = await minified(fs.readFileSync(moduleJs, 'utf8'), moduleJs);
const pageSource = pageParts.map((f) => fs.readFileSync(f, 'utf8')).join('\n');
const pageScript = await minified(`(function () {\n'use strict';\n${pageSource}\n})();`, 'the page script');
const html = fs
  .readFileSync(template, 'utf8')
  .replace('/*@ICON@*/', () => fs.readFileSync(iconPng).toString('base64'))
  .replace('/*@FONT@*/', () => font.toString('base64'))
  .replace('/*@WASM@*/', () => wasm.toString('base64'))
  .replace('/*@MODULE@*/', () => moduleScript)
  .replace('/*@PAGE@*/', () => pageScript);
fs.writeFileSync(out, html);
