// Makes the browser build's one file: the program's JavaScript, its
// WebAssembly in base64, and the interface (rehearse_api.js), in a scope of
// their own, so that a test can require the file and a page can inline it.
// Rehearse.html carries the WebAssembly apart (page/page.mjs), so it takes
// the same text without the bytes.
// Usage: node bundle.mjs PROGRAM.js PROGRAM.wasm rehearse_api.js OUT.js
import {readFileSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {pathToFileURL} from 'node:url';

// A text the program's tables give (an exported function's NUL-ended
// string), read from an instance of it; text that is not JSON stops the
// build, not the page.
export async function programJson(program, wasmBytes, exported) {
  const host = await createRequire(import.meta.url)(program)({wasmBinary: wasmBytes, print: () => {}, printErr: () => {}});
  const start = host[exported]();
  const text = new TextDecoder().decode(host.HEAPU8.subarray(start, host.HEAPU8.indexOf(0, start)));
  JSON.parse(text);
  return text;
}

// The bundle's text, with the program's table of code pages (codePages, its
// JSON) written into the interface; without wasm, the program is compiled
// elsewhere and handed in as quillmarkCompiledModule (rehearse_api.js).
export function bundleText(program, api, codePages, wasm = null) {
  const bytes = wasm === null ? 'null' : `"${readFileSync(wasm).toString('base64')}"`;
  const slot = '/*CODE_PAGES*/[]';
  const apiText = readFileSync(api, 'utf8');
  if (!apiText.includes(slot)) throw new Error(`${api} has no ${slot}`);
  return `// quillmark.js: quillmark-host and the plug-in, built for the browser. Made
// by tools/harness/browser/bundle.mjs; the interface is rehearse_api.js.
(function () {
${readFileSync(program, 'utf8')}
const quillmarkWasmBase64 = ${bytes};
${apiText.replace(slot, () => codePages)}
})();
`;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [program, wasm, api, out] = process.argv.slice(2);
  const codePages = await programJson(program, readFileSync(wasm), '_quillmarkCodePages');
  writeFileSync(out, bundleText(program, api, codePages, wasm));
}
