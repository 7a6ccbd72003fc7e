// Makes Rehearse.html, one self-contained page: page.html with the style, the
// kit's examples, the words its editor colours, the browser build, the
// editor (editor/build.mjs's bundle) and the page's script written into it,
// so that it works opened from a folder, offline. The build's WebAssembly
// goes apart from its JavaScript (see "The program's bytes" below).
// Usage: node page.mjs rehearse_api.js EXAMPLES_DIR OUT.html PROGRAM.js EDITOR.js
// (PROGRAM.js: the program the browser build is made of, with its .wasm
// beside it; rehearse_api.js: the build's interface)
import {readFileSync, readdirSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {deflateRawSync} from 'node:zlib';
import {bundleText, programJson} from '../bundle.mjs';

const [api, examplesDir, out, program, editorBundle] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const read = (name) => readFileSync(join(here, name), 'utf8');

// A script's text may not end the element it sits in.
function scriptText(text, name) {
  if (/<\/script/i.test(text)) throw new Error(`${name} holds "</script": it cannot be inlined`);
  return text;
}

// Each example as its file's bytes (base64), which the page opens as it
// opens a file an author picks: an example saved in a code page and
// declared so is read as the command reads it.
const examples = {};
for (const name of readdirSync(examplesDir).filter((n) => n.endsWith('.events')).sort()) {
  examples[basename(name)] = readFileSync(join(examplesDir, name)).toString('base64');
}
// In JSON, '<' written as an escape cannot close the element.
const examplesJson = JSON.stringify(examples).replace(/</g, '\\u003c');

// The program's bytes: in an element of their own, read as text by the
// page's first script (compile.js), which compiles them while the browser
// reads the rest; in the browser build's script, a string literal of that
// size would be parsed by the page and again by its Worker, which is handed
// the compiled program and needs no bytes. Deflated, which halves what the
// browser reads and decodes. Base64 holds no '<'.
const wasm = readFileSync(program.replace(/\.js$/, '.wasm'));

// The step words and the comment commands' names (quillmarkEditorWords) and
// the code pages (quillmarkCodePages), as the program's own tables give them.
const parts = {
  '/*WORDS*/': await programJson(program, wasm, '_quillmarkEditorWords'),
  '/*STYLE*/': read('page.css'),
  '/*EXAMPLES*/': examplesJson,
  '/*PROGRAM_BYTES*/': deflateRawSync(wasm, {level: 9}).toString('base64'),
  '/*COMPILE*/': scriptText(read('compile.js'), 'compile.js'),
  '/*QUILLMARK*/': scriptText(bundleText(program, api, await programJson(program, wasm, '_quillmarkCodePages')), 'the browser build'),
  '/*EDITOR*/': scriptText(readFileSync(editorBundle, 'utf8'), editorBundle),
  '/*PAGE*/': scriptText(read('page.js'), 'page.js'),
};
let page = read('page.html');
for (const [slot, text] of Object.entries(parts)) {
  const at = page.indexOf(slot);
  if (at < 0) throw new Error(`page.html has no ${slot}`);
  page = page.slice(0, at) + text + page.slice(at + slot.length);
}
writeFileSync(out, page);
