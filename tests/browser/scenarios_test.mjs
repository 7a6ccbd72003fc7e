// Every scenario (tests/scenarios/*.events, examples/*.events) rehearsed
// through the browser build under node gives what the native command gives,
// byte for byte: the transcript, the error output, the record file and the
// exit status beside the script. Each record file read back into a script
// records the same bytes again. Options of a scenario's .args that a single
// rehearsal takes are passed on; a scenario whose .args only a command line
// can give is skipped and named.
// Usage: node scenarios_test.mjs BUILD/bin/quillmark.js SOURCE_DIR
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {join} from 'node:path';

const [bundle, sourceDir] = process.argv.slice(2);
const quillmark = createRequire(import.meta.url)(bundle);

// A scenario's command-line arguments as rehearse() options; null when one
// of them has no counterpart (another script, --help, an unknown option).
// --record-out is left out: the record's bytes come back all the same.
function rehearseOptions(args) {
  const options = {};
  for (let i = 0; i < args.length; ++i) {
    switch (args[i]) {
      case '--encoding':
        options.encoding = Number(args[++i]);
        break;
      case '--strict':
        options.strict = true;
        break;
      case '--escape-non-ascii':
        options.escapeNonAscii = true;
        break;
      case '--check':
        options.check = true;
        break;
      case '--record-out':
        ++i;
        break;
      default:
        return null;
    }
  }
  return options;
}

function readIfThere(path) {
  return existsSync(path) ? readFileSync(path) : null;
}

const failures = [];
const skipped = [];
let passed = 0;

function expectSame(what, scenario, expected, actual) {
  const same =
    expected === null || actual === null ? expected === actual : Buffer.compare(expected, actual) === 0;
  if (same) return true;
  const shown = (bytes) => (bytes === null ? '(none)' : JSON.stringify(bytes.toString('latin1')));
  failures.push(`${scenario}: ${what} differs\n  expected ${shown(expected)}\n  actual   ${shown(actual)}`);
  return false;
}

await quillmark.ready;
for (const folder of ['tests/scenarios', 'examples']) {
  const directory = join(sourceDir, folder);
  for (const file of readdirSync(directory).filter((f) => f.endsWith('.events')).sort()) {
    const stem = file.slice(0, -'.events'.length);
    const scenario = `${folder}/${file}`;
    const base = join(directory, stem);
    const argsFile = readIfThere(`${base}.args`);
    const args = argsFile === null ? [] : argsFile.toString('utf8').split('\n').filter((l) => l !== '');
    const options = rehearseOptions(args);
    if (options === null) {
      skipped.push(`${scenario} (${args.join(' ')})`);
      continue;
    }
    const result = await quillmark.rehearse(readFileSync(`${base}.events`), {...options, name: file});
    const expectedError = readIfThere(`${base}.error`);
    const statusFile = readIfThere(`${base}.status`);
    let statusOk;
    if (statusFile !== null) {
      statusOk = result.status === Number(statusFile.toString().trim());
    } else {
      statusOk = expectedError === null ? result.status === 0 : result.status !== 0;
    }
    if (!statusOk) failures.push(`${scenario}: exit status ${result.status}`);
    const record = result.record === null ? null : Buffer.from(result.record);
    const ok = [
      statusOk,
      expectSame('transcript', scenario, readIfThere(`${base}.transcript`) ?? Buffer.alloc(0),
                 Buffer.from(result.transcript, 'utf8')),
      expectSame('error output', scenario, expectedError ?? Buffer.alloc(0),
                 Buffer.from(result.errors, 'utf8')),
      expectSame('record file', scenario, readIfThere(`${base}.record`), record),
    ].every(Boolean);

    // The record read back into a script records the same bytes again.
    const expectedRecord = readIfThere(`${base}.record`);
    let roundTripOk = true;
    if (expectedRecord !== null) {
      const back = await quillmark.scriptFromRecord(expectedRecord, {name: `${stem}.record`});
      const again = await quillmark.rehearse(back.script, {name: `${stem}.again.events`});
      roundTripOk = back.status === 0 &&
          expectSame('record file of the script read back from it', scenario, expectedRecord,
                     again.record === null ? null : Buffer.from(again.record));
      if (back.status !== 0) failures.push(`${scenario}: the record was not read back: ${back.errors}`);
    }
    if (ok && roundTripOk) ++passed;
  }
}

for (const name of skipped) console.log(`skipped, its options are for a command line only: ${name}`);
for (const failure of failures) console.log(`FAILED ${failure}`);
console.log(`${passed} scenarios gave the native outputs, ${failures.length} differences, ${skipped.length} skipped`);
process.exit(failures.length === 0 && passed > 0 ? 0 : 1);
