// Every scenario (tests/scenarios/*.events, examples/*.events) rehearsed
// through the browser build under node gives what the native command gives,
// byte for byte: the transcript, the error output, the record file and the
// exit status beside the script; the steps (the --format json objects) end
// as the text run ended. Each record file read back into a script
// records the same bytes again. Options of a scenario's .args that a single
// rehearsal takes are passed on; a scenario whose .args only a command line
// can give is skipped and named. With REPORT, each scenario and each round
// trip is a case of a report in GoogleTest's form, which scripts/test counts.
// Then the double-byte code pages, which the browser build converts by its
// own table: text in UTF-8 reaches the game as the system's iconv writes it
// and is shown again as itself.
// Usage: node scenarios_test.mjs BUILD/bin/quillmark.js SOURCE_DIR [REPORT]
import {execFileSync} from 'node:child_process';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {join} from 'node:path';
import {writeJUnit} from './junit.mjs';

const [bundle, sourceDir, report] = process.argv.slice(2);
// Each run of the program is an instance of it, counted here: a rehearsal,
// whatever its options, is one run.
let instances = 0;
const instantiate = WebAssembly.instantiate;
WebAssembly.instantiate = (...args) => {
  ++instances;
  return instantiate.apply(WebAssembly, args);
};
const quillmark = createRequire(import.meta.url)(bundle);
async function rehearseCounted(script, options) {
  const before = instances;
  const result = await quillmark.rehearse(script, options);
  const runs = instances - before;
  return {result, runsFailure: runs === 1 ? [] : [`${runs} runs of the program for one rehearsal`]};
}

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

// Each case: its name and the differences found, none when it passed.
const cases = [];
const skipped = [];

function differences(what, expected, actual) {
  const same =
    expected === null || actual === null ? expected === actual : Buffer.compare(expected, actual) === 0;
  if (same) return [];
  const shown = (bytes) => (bytes === null ? '(none)' : JSON.stringify(bytes.toString('latin1')));
  return [`${what} differs\n  expected ${shown(expected)}\n  actual   ${shown(actual)}`];
}

// The JSON run ends as the text run did: its closing object has the same
// status (also for scripts refused, which a "refused" object names), or a
// crash is its last object and the status is a crash's. A usage error, which
// the error output tells, has no objects.
function stepsEndAsRun(result, options) {
  if (options.check) return result.steps === null ? [] : ['steps given for --check'];
  if (!Array.isArray(result.steps)) return ['no steps'];
  const last = result.steps.at(-1);
  if (last === undefined) {
    return result.status !== 0 && result.errors !== '' ? [] : [`no steps, yet status ${result.status}`];
  }
  if (last.kind === 'end') {
    return last.status === result.status ? [] : [`the steps end with status ${last.status}`];
  }
  if (last.crash !== undefined || last.kind === 'crash') {
    return result.status === 3 ? [] : [`the steps end in a crash, yet status ${result.status}`];
  }
  return [`the steps end with a ${last.kind} object`];
}

const bytesOrNull = (bytes) => (bytes === null ? null : Buffer.from(bytes));

await quillmark.ready;
for (const folder of ['tests/scenarios', 'examples']) {
  const directory = join(sourceDir, folder);
  const caseName = (kind, stem) => `${kind}.${folder.split('/').pop()}.${stem}`;
  for (const file of readdirSync(directory).filter((f) => f.endsWith('.events')).sort()) {
    const stem = file.slice(0, -'.events'.length);
    const base = join(directory, stem);
    const argsFile = readIfThere(`${base}.args`);
    const args = argsFile === null ? [] : argsFile.toString('utf8').split('\n').filter((l) => l !== '');
    const options = rehearseOptions(args);
    if (options === null) {
      skipped.push(`${folder}/${file} (${args.join(' ')})`);
      continue;
    }
    const script = readFileSync(`${base}.events`);
    const {result, runsFailure} = await rehearseCounted(script, {...options, name: file});
    // The steps given beside the transcript are those --format json gives.
    const asJson = options.check ? null : await quillmark.rehearse(script, {...options, name: file, format: 'json'});
    const stepsAsJson = asJson === null || JSON.stringify(asJson.steps) === JSON.stringify(result.steps) ? []
      : [`the steps differ from --format json's\n  json  ${JSON.stringify(asJson.steps)}\n  given ${JSON.stringify(result.steps)}`];
    const expectedError = readIfThere(`${base}.error`);
    const expectedRecord = readIfThere(`${base}.record`);
    const statusFile = readIfThere(`${base}.status`);
    const statusOk = statusFile !== null ? result.status === Number(statusFile.toString().trim())
                     : expectedError === null ? result.status === 0
                     : result.status !== 0;
    cases.push({
      name: caseName('scenario', stem),
      failures: [
        ...(statusOk ? [] : [`exit status ${result.status}`]),
        ...runsFailure,
        ...stepsEndAsRun(result, options),
        ...stepsAsJson,
        ...differences('transcript', readIfThere(`${base}.transcript`) ?? Buffer.alloc(0),
                       Buffer.from(result.transcript, 'utf8')),
        ...differences('error output', expectedError ?? Buffer.alloc(0), Buffer.from(result.errors, 'utf8')),
        ...differences('record file', expectedRecord, bytesOrNull(result.record)),
      ],
    });

    // The record read back into a script records the same bytes again.
    if (expectedRecord !== null) {
      const back = await quillmark.scriptFromRecord(expectedRecord, {name: `${stem}.record`});
      const again = await quillmark.rehearse(back.script, {name: `${stem}.again.events`});
      cases.push({
        name: caseName('roundtrip', stem),
        failures: back.status !== 0 ? [`the record was not read back: ${back.errors}`]
                  : differences('record file', expectedRecord, bytesOrNull(again.record)),
      });
    }
  }
}

// Each code page with characters of its own and, for 932, the characters it
// holds twice or three times (JIS, NEC's row 13, IBM's extension and NEC's
// selection of it), of which one is what Windows writes. (949's hangul
// beyond KS X 1001 is left out: node's EUC-KR decoder lacks them, a
// browser's has them.)
const codePageTexts = [
  {page: 932, text: '日本語ｶﾀｶﾅ～', what: 'kanji_and_halfwidth'},
  {page: 932, text: 'ⅰⅱ∵Ⅰ￢纊', what: 'duplicates'},
  {page: 936, text: '中文€', what: 'hanzi'},
  {page: 949, text: '한국어', what: 'hangul'},
  {page: 950, text: '中文碁', what: 'hanzi'},
];
for (const {page, text, what} of codePageTexts) {
  const script = `comment quillmark_start_record\nevent 101 "${text}" 0\nexit\n`;
  const result = await quillmark.rehearse(script, {encoding: page, steps: false, name: 'code-page.events'});
  const expected = execFileSync('iconv', ['-f', 'UTF-8', '-t', `CP${page}`], {input: text});
  const record = result.record === null ? Buffer.alloc(0) : Buffer.from(result.record);
  const start = record.indexOf('String parameter: "') + 'String parameter: "'.length;
  const written = record.subarray(start, record.indexOf('"', start));
  cases.push({
    name: `codepage.${page}.${what}`,
    failures: [
      ...(result.status === 0 ? [] : [`exit status ${result.status}: ${result.errors}`]),
      ...differences('the game\'s bytes', expected, written),
      ...(result.transcript.includes(`"${text}"`) ? [] : [`not shown as itself: ${result.transcript}`]),
    ],
  });
}

// One run whatever the options ask for.
const runOptions = [{}, {format: 'json'}, {format: 'text'}, {steps: false}, {check: true}, {strict: true, encoding: 1252}];
for (const options of runOptions) {
  const {runsFailure} = await rehearseCounted('event 101 "a" 0\nexit\n', options);
  cases.push({name: `runs.one_per_rehearsal.${JSON.stringify(options)}`, failures: runsFailure});
}

const failed = cases.filter((c) => c.failures.length > 0);
for (const name of skipped) console.log(`skipped, its options are for a command line only: ${name}`);
for (const c of failed) console.log(`FAILED ${c.name}: ${c.failures.join('\n')}`);
console.log(`${cases.length - failed.length} passed, ${failed.length} failed, ${skipped.length} skipped`);

if (report !== undefined) writeJUnit(report, 'browser', cases);
process.exit(failed.length === 0 && cases.length > 0 ? 0 : 1);
