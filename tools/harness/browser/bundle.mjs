// Makes the browser build's one file: the program's JavaScript, its
// WebAssembly in base64, and the interface (rehearse_api.js), in a scope of
// their own, so that a test can require the file and a page can inline it.
// Rehearse.html carries the WebAssembly apart (page/page.mjs), so it takes
// the same text without the bytes.
// Usage: node bundle.mjs PROGRAM.js PROGRAM.wasm rehearse_api.js OUT.js
import {readFileSync, writeFileSync} from 'node:fs';
import {pathToFileURL} from 'node:url';

// The bundle's text; without wasm, the program is compiled elsewhere and
// handed in as quillmarkCompiledModule (rehearse_api.js).
export function bundleText(program, api, wasm = null) {
  const bytes = wasm === null ? 'null' : `"${readFileSync(wasm).toString('base64')}"`;
  return `// quillmark.js: quillmark-host and the plug-in, built for the browser. Made
// by tools/harness/browser/bundle.mjs; the interface is rehearse_api.js.
(function () {
${readFileSync(program, 'utf8')}
const quillmarkWasmBase64 = ${bytes};
${readFileSync(api, 'utf8')}
})();
`;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [program, wasm, api, out] = process.argv.slice(2);
  writeFileSync(out, bundleText(program, api, wasm));
}
