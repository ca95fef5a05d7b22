// Puts the page together: the template with the program's script, its
// WebAssembly gzip-compressed and base64-encoded (the page inflates it with
// the browser's DecompressionStream), the text screen's font and the icon
// (base64), and the page's own script.
// node make_page.mjs TEMPLATE MODULE.js MODULE.wasm PAGE.js FONT.bin ICON.png OUT.html
import fs from 'node:fs';
import zlib from 'node:zlib';

const [template, moduleJs, moduleWasm, pageJs, fontBin, iconPng, out] = process.argv.slice(2);
const wasm = zlib.gzipSync(fs.readFileSync(moduleWasm), { level: 9 });
const font = fs.readFileSync(fontBin);
if (font.length !== 4096) throw new Error(`${fontBin}: ${font.length} bytes, not 4096`);
// A script element ends at the first "</script": none may be inside.
const script = (file) => fs.readFileSync(file, 'utf8').replaceAll('</script', '<\\/script');
const html = fs
  .readFileSync(template, 'utf8')
  .replace('/*@ICON@*/', () => fs.readFileSync(iconPng).toString('base64'))
  .replace('/*@FONT@*/', () => font.toString('base64'))
  .replace('/*@WASM@*/', () => wasm.toString('base64'))
  .replace('/*@MODULE@*/', () => script(moduleJs))
  .replace('/*@PAGE@*/', () => script(pageJs));
fs.writeFileSync(out, html);
