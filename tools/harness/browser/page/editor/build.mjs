// Bundles the page's editor (editor.js and the packages it is made of) into
// one script for page.mjs to inline into Rehearse.html, headed by the
// licence of every package bundled into it.
// Usage: node build.mjs NODE_MODULES OUT.js
// (NODE_MODULES: where scripts/lib/setup.sh installed package-lock.json's
// packages, quillmark_setup_page_editor)
import {existsSync, readFileSync, readdirSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {dirname, join, relative, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const [nodeModules, out] = process.argv.slice(2).map((path) => resolve(path));
const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(nodeModules, 'esbuild', 'package.json'))) {
  console.error(`build.mjs: the editor's packages are not in ${nodeModules}; install them with\n` +
    '  source scripts/lib/setup.sh; quillmark_setup_page_editor');
  process.exit(1);
}
// The versions installed must be the ones the lock pins: a stale folder
// would bundle other code than the repository names.
const lock = JSON.parse(readFileSync(join(here, 'package-lock.json'), 'utf8'));
const esbuild = createRequire(join(nodeModules, 'noop.js'))('esbuild');

const built = await esbuild.build({
  entryPoints: [join(here, 'editor.js')],
  nodePaths: [nodeModules],
  bundle: true,
  format: 'iife',
  target: 'es2020',
  minify: true,
  legalComments: 'none',
  metafile: true,
  write: false,
  logLevel: 'warning',
});

// The packages whose files went into the bundle, by the folder they came from.
const packages = new Set();
for (const input of Object.keys(built.metafile.inputs)) {
  const path = relative(nodeModules, resolve(input)).split(sep);
  if (path[0] === '..' || path.length < 2) continue;
  packages.add(path[0].startsWith('@') ? `${path[0]}/${path[1]}` : path[0]);
}
const notices = [...packages].sort().map((name) => {
  const folder = join(nodeModules, name);
  const {version, license} = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
  const pinned = lock.packages[`node_modules/${name}`]?.version;
  if (pinned !== version) {
    throw new Error(`${name} ${version} is installed where package-lock.json pins ${pinned}: run quillmark_setup_page_editor`);
  }
  const file = readdirSync(folder).find((f) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(f));
  if (file === undefined) throw new Error(`${name} ships no licence file to give with the page`);
  return `${name} ${version} (${license}):\n\n${readFileSync(join(folder, file), 'utf8').trim()}`;
});
const heading = `The page's editor is made of these packages, each under its licence:\n\n${notices.join('\n\n---\n\n')}`;
if (heading.includes('*/')) throw new Error('a licence holds "*/", which would end the comment it goes in');
writeFileSync(out, `/*!\n${heading}\n*/\n${built.outputFiles[0].text}`);
