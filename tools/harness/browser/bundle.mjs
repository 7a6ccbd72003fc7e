// Makes the browser build's one file: the program's JavaScript, its
// WebAssembly in base64, and the interface (rehearse_api.js), in a scope of
// their own, so that a page can inline the file and a test can require it.
// Usage: node bundle.mjs PROGRAM.js PROGRAM.wasm rehearse_api.js OUT.js
import {readFileSync, writeFileSync} from 'node:fs';

const [program, wasm, api, out] = process.argv.slice(2);
const text = `// quillmark.js: quillmark-host and the plug-in, built for the browser. Made
// by tools/harness/browser/bundle.mjs; the interface is rehearse_api.js.
(function () {
${readFileSync(program, 'utf8')}
const quillmarkWasmBase64 = "${readFileSync(wasm).toString('base64')}";
${readFileSync(api, 'utf8')}
})();
`;
writeFileSync(out, text);
