// Puts the page together: the template with the program's script, its
// WebAssembly gzip-compressed and base64-encoded (the page inflates it with
// the browser's DecompressionStream), and the page's own script.
// node make_page.mjs TEMPLATE MODULE.js MODULE.wasm PAGE.js OUT.html
import fs from 'node:fs';
import zlib from 'node:zlib';

const [template, moduleJs, moduleWasm, pageJs, out] = process.argv.slice(2);
const wasm = zlib.gzipSync(fs.readFileSync(moduleWasm), { level: 9 });
// A script element ends at the first "</script": none may be inside.
const script = (file) => fs.readFileSync(file, 'utf8').replaceAll('</script', '<\\/script');
const html = fs
  .readFileSync(template, 'utf8')
  .replace('/*@WASM@*/', () => wasm.toString('base64'))
  .replace('/*@MODULE@*/', () => script(moduleJs))
  .replace('/*@PAGE@*/', () => script(pageJs));
fs.writeFileSync(out, html);
