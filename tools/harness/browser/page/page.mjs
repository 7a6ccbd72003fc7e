// Makes Rehearse.html, one self-contained page: page.html with the style, the
// kit's examples, the browser build (quillmark.js) and the page's script
// written into it, so that it works opened from a folder, offline.
// Usage: node page.mjs QUILLMARK.js EXAMPLES_DIR OUT.html
import {readFileSync, readdirSync, writeFileSync} from 'node:fs';
import {basename, dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const [bundle, examplesDir, out] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const read = (name) => readFileSync(join(here, name), 'utf8');

// A script's text may not end the element it sits in.
function scriptText(text, name) {
  if (/<\/script/i.test(text)) throw new Error(`${name} holds "</script": it cannot be inlined`);
  return text;
}

const examples = {};
// The editor holds text, which a rehearsal hands over as UTF-8; an example
// saved in a code page and declaring it on its first line ("# coding:
// cp932") would be read in that code page, so the page offers only the
// examples saved as UTF-8 (the others open from the kit's folder).
const declaresCodePage = (text) =>
  /^[^\n]*coding[:=]\s*(?!utf-?8\b)[-\w.]+/i.test(text.split('\n', 1)[0]);
for (const name of readdirSync(examplesDir).filter((n) => n.endsWith('.events')).sort()) {
  const text = readFileSync(join(examplesDir, name), 'utf8');
  if (!declaresCodePage(text)) examples[basename(name)] = text;
}
// In JSON, '<' written as an escape cannot close the element.
const examplesJson = JSON.stringify(examples).replace(/</g, '\\u003c');

const parts = {
  '/*STYLE*/': read('page.css'),
  '/*EXAMPLES*/': examplesJson,
  '/*QUILLMARK*/': scriptText(readFileSync(bundle, 'utf8'), bundle),
  '/*PAGE*/': scriptText(read('page.js'), 'page.js'),
};
let page = read('page.html');
for (const [slot, text] of Object.entries(parts)) {
  const at = page.indexOf(slot);
  if (at < 0) throw new Error(`page.html has no ${slot}`);
  page = page.slice(0, at) + text + page.slice(at + slot.length);
}
writeFileSync(out, page);
