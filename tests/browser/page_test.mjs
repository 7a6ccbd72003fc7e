// Rehearse.html in a real browser: Debian's chromium, headless, driven by
// playwright-core. The page is opened from file:// in a folder whose path has
// blanks and letters outside ASCII, with every request other than the page's
// own file refused and counted. Each check is a case of a report in
// GoogleTest's form, which scripts/test counts; the screenshot of the page
// with an example loaded is kept at SCREENSHOT for people to look at.
// Usage: node page_test.mjs Rehearse.html DRIVER_NODE_MODULES SOURCE_DIR SCREENSHOT.png [REPORT]
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {launchChromium} from './chromium.mjs';

const [pagePath, driver, sourceDir, screenshot, report] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), 'quillmark-page-'));
const kit = join(scratch, 'Mon kit de répétition', 'Quillmark Ærø');
mkdirSync(kit, {recursive: true});
const page = join(kit, 'Rehearse.html');
copyFileSync(pagePath, page);

const cases = [];
async function check(name, body) {
  const failures = [];
  try {
    await body((condition, message) => {
      if (!condition) failures.push(message);
    });
  } catch (e) {
    failures.push(`threw: ${e.stack ?? e}`);
  }
  cases.push({name, failures});
}

const example = (name) => readFileSync(join(sourceDir, 'examples', name));
// The record lines an example expects ("| ..." after "expect record").
const expectedRecordLines = (script) => {
  const lines = script.toString('utf8').split('\n');
  return lines.slice(lines.indexOf('expect record') + 1).filter((l) => l.startsWith('|'));
};

const browser = await launchChromium(driver);
const context = await browser.newContext({acceptDownloads: true, viewport: {width: 1400, height: 1000}});
const foreign = [];
await context.route('**/*', (route) => {
  const url = route.request().url();
  if (url.startsWith('file:') || url.startsWith('data:') || url.startsWith('blob:')) return route.continue();
  foreign.push(url);
  return route.abort();
});
const tab = await context.newPage();
const pageErrors = [];
tab.on('pageerror', (e) => pageErrors.push(String(e)));
tab.on('console', (m) => {
  if (m.type() === 'error') pageErrors.push(m.text());
});

// Waits until the page has shown the results of the editor's current text.
async function settled() {
  await tab.waitForFunction(() => window.quillmarkPage && window.quillmarkPage.idle());
  await tab.waitForTimeout(400); // the typing delay, so a pending run starts
  await tab.waitForFunction(() => window.quillmarkPage.idle());
}
const editorText = () => tab.inputValue('#script');
const summary = () => tab.textContent('#summary');
async function typeScript(text) {
  await tab.fill('#script', text);
  await settled();
}

await tab.goto(pathToFileURL(page).href);

await check('page.loads_offline_and_shows_the_first_example', async (expect) => {
  await tab.waitForFunction(() => document.querySelector('#summary').dataset.status !== undefined);
  expect(/exit status 0/.test(await summary()), `summary: ${await summary()}`);
  expect((await editorText()).length > 0, 'the editor is empty');
  const size = readFileSync(pagePath).length;
  expect(size <= 1.5 * 1024 * 1024, `the page is ${size} bytes`);
});

await check('page.example_loaded_shows_steps_state_changes_and_record', async (expect) => {
  await tab.selectOption('#example', 'record-a-scene.events');
  await tab.click('#load-example');
  await settled();
  expect((await editorText()) === example('record-a-scene.events').toString('utf8'), 'the example is not in the editor');
  expect(/exit status 0/.test(await summary()), `summary: ${await summary()}`);
  const stepLines = await tab.$$eval('#steps tbody tr', (rows) => rows.map((r) => r.dataset.line));
  expect(stepLines.join(' ') === '7 8 9 10 13 14 15 16 17 20 21 25', `step lines: ${stepLines.join(' ')}`);
  // Line 15's first parameter becomes 42, and only it is marked.
  const marks = await tab.$$eval('#events tr.after mark', (m) => m.map((x) => x.textContent));
  expect(marks.join(',') === '42', `marked: ${marks.join(',')}`);
  const states = await tab.$$eval('#state tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  const afterAdd = states.find((s) => s[0] === '13');
  expect(afterAdd && afterAdd[3] === '[1]=42' && afterAdd[5] === 'yes' && afterAdd[6] === '5',
    `state after line 13: ${JSON.stringify(afterAdd)}`);
  const armed = states.find((s) => s[0] === '14');
  expect(armed && armed[4] === 'yes', `state after line 14: ${JSON.stringify(armed)}`);
  const shown = (await tab.textContent('#record')).split('\n');
  const wanted = expectedRecordLines(example('record-a-scene.events'));
  expect(JSON.stringify(shown) === JSON.stringify(wanted), `record shown:\n${shown.join('\n')}`);
  // The transcript, when opened, is the native command's.
  await tab.click('#transcript-pane summary');
  await tab.waitForFunction(() => document.querySelector('#transcript').textContent !== '');
  const transcript = await tab.textContent('#transcript');
  expect(transcript === example('record-a-scene.transcript').toString('utf8'), `transcript:\n${transcript}`);
  await tab.click('#transcript-pane summary');
  await tab.screenshot({path: screenshot, fullPage: true});
});

await check('page.record_download_has_the_native_bytes', async (expect) => {
  const [download] = await Promise.all([tab.waitForEvent('download'), tab.click('#download-record')]);
  expect(download.suggestedFilename() === 'QuillmarkRecord.txt', `named ${download.suggestedFilename()}`);
  const bytes = readFileSync(await download.path());
  expect(Buffer.compare(bytes, example('record-a-scene.record')) === 0, `downloaded ${JSON.stringify(bytes.toString('latin1'))}`);
});

// Mistakes typed: each shows its remark beside its line, in the gutter and
// in the steps or problems; a click on the line goes to it.
const mistakes = [
  {name: 'misspelt_command', script: 'title\ncomment quillmark_add_parm: 1, 2\n', line: 2, mark: 'warned',
   says: /did you mean "quillmark_add_param"/, where: '#steps'},
  {name: 'dropped_value', script: 'title\ncomment quillmark_add_param: 7, 5\ncomment quillmark_overwrite_next\nevent 101 "x" 1 2\n',
   line: 4, mark: 'warned', says: /dropped/, where: '#steps'},
  {name: 'record_not_met', script: 'title\ncomment quillmark_start_record\nevent 101 "a" 1\nexit\nexpect record\n| nothing\n',
   line: 5, mark: 'failed', says: /not met/, where: '#steps'},
  {name: 'bad_line', script: 'title\nevnt 101 "x" 1\n', line: 2, mark: 'failed', says: /./, where: '#problems'},
];
for (const m of mistakes) {
  await check(`page.mistake_shows_at_its_line.${m.name}`, async (expect) => {
    await typeScript(m.script);
    const marked = await tab.$$eval('#gutter [data-line]', (marks) =>
      marks.map((m) => [m.dataset.line, [...m.classList].filter((c) => c !== 'mark').join(' ')]));
    expect(JSON.stringify(marked) === JSON.stringify([[String(m.line), m.mark]]), `gutter marks: ${JSON.stringify(marked)}`);
    const text = await tab.textContent(m.where);
    expect(m.says.test(text), `${m.where} says: ${text}`);
    await tab.click(`${m.where} .line-link[aria-label="go to line ${m.line}"]`);
    const selected = await tab.$eval('#script', (e) => e.value.slice(0, e.selectionStart).split('\n').length);
    expect(selected === m.line, `the click went to line ${selected}`);
  });
}

// A file dropped on the page, as a browser hands it over.
async function drop(name, bytes) {
  const transfer = await tab.evaluateHandle(([fileName, content]) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(content)], fileName));
    return data;
  }, [name, [...bytes]]);
  await tab.dispatchEvent('body', 'drop', {dataTransfer: transfer});
}
const ways = [
  {name: 'picked', give: (name, bytes) => tab.setInputFiles('#open-record', {name, mimeType: 'text/plain', buffer: bytes})},
  {name: 'dropped', give: drop},
];
for (const way of ways) {
  await check(`page.record_file_becomes_a_script.${way.name}`, async (expect) => {
    await typeScript('title\n');
    const record = example('replay-a-record.record');
    await way.give('QuillmarkRecord.txt', record);
    await tab.waitForFunction(() => document.querySelector('#script-name').textContent === 'QuillmarkRecord.events');
    await settled();
    const script = await editorText();
    const made = await tab.evaluate(async (bytes) => {
      const back = await window.quillmark.scriptFromRecord(new Uint8Array(bytes), {name: 'QuillmarkRecord.txt'});
      return back.script;
    }, [...record]);
    expect(script === made && /^event /m.test(script), `editor holds:\n${script}`);
    // Rehearsed, the script records the same bytes again.
    const [download] = await Promise.all([tab.waitForEvent('download'), tab.click('#download-record')]);
    expect(Buffer.compare(readFileSync(await download.path()), record) === 0, 'the script does not record the same bytes');
  });
}

await check('page.script_dropped_is_opened', async (expect) => {
  const script = example('set-two-parameters.events');
  await drop('set-two-parameters.events', script);
  await tab.waitForFunction(() => document.querySelector('#script-name').textContent === 'set-two-parameters.events');
  await settled();
  expect((await editorText()) === script.toString('utf8'), 'the dropped script is not in the editor');
  expect(/exit status 0/.test(await summary()), `summary: ${await summary()}`);
});

// Files opened in every encoding the command reads: the editor shows the
// text, and the rehearsal gives the event line the game's bytes.
const utf16 = (text, little) => {
  const body = Buffer.from(text, 'utf16le');
  if (!little) body.swap16();
  return Buffer.concat([Buffer.from(little ? [0xff, 0xfe] : [0xfe, 0xff]), body]);
};
const line = 'event 101 "Café" 0\n';
const encodings = [
  {name: 'utf8', bytes: Buffer.from(line), codePage: '', shown: 'Café'},
  {name: 'utf8_bom', bytes: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(line)]), codePage: '', shown: 'Café'},
  {name: 'utf16le', bytes: utf16(line, true), codePage: '', shown: 'Café'},
  {name: 'utf16be', bytes: utf16(line, false), codePage: '', shown: 'Café'},
  {name: 'code_page_1252', bytes: Buffer.from(line, 'latin1'), codePage: '1252', shown: 'Café'},
  // Chosen before the file is opened, the game's code page reads it.
  {name: 'code_page_932', chosen: '932', text: 'event 101 "日本" 0\n',
   bytes: Buffer.concat([Buffer.from('event 101 "'), Buffer.from([0x93, 0xfa, 0x96, 0x7b]), Buffer.from('" 0\n')]),
   codePage: '932', shown: '日本'},
];
for (const e of encodings) {
  await check(`page.opens_a_script.${e.name}`, async (expect) => {
    await tab.selectOption('#code-page', e.chosen ?? '');
    await tab.setInputFiles('#open-script', {name: `${e.name}.events`, mimeType: 'text/plain', buffer: e.bytes});
    await settled();
    expect((await editorText()) === (e.text ?? line), `editor holds ${JSON.stringify(await editorText())}`);
    expect((await tab.inputValue('#code-page')) === e.codePage, `code page ${await tab.inputValue('#code-page')}`);
    const after = await tab.textContent('#events tr.after');
    expect(after.includes(e.shown), `event line after: ${after}`);
    const [download] = await Promise.all([tab.waitForEvent('download'), tab.click('#save-script')]);
    const saved = readFileSync(await download.path());
    expect(Buffer.compare(saved, e.bytes) === 0, `saved as ${JSON.stringify(saved.toString('latin1'))}`);
  });
}

await check('page.asks_nothing_of_the_network_and_throws_nothing', async (expect) => {
  expect(foreign.length === 0, `requests: ${foreign.join(' ')}`);
  expect(pageErrors.length === 0, `errors: ${pageErrors.join('\n')}`);
});

await browser.close();
rmSync(scratch, {recursive: true, force: true});

const failed = cases.filter((c) => c.failures.length > 0);
for (const c of failed) console.log(`FAILED ${c.name}:\n  ${c.failures.join('\n  ')}`);
console.log(`${cases.length - failed.length} passed, ${failed.length} failed`);
if (report !== undefined) {
  const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
  const testcases = cases.map((c) =>
    `    <testcase name="${escaped(c.name)}" status="run">\n` +
    c.failures.map((f) => `      <failure message="${escaped(f)}"/>\n`).join('') + '    </testcase>\n').join('');
  mkdirSync(dirname(report), {recursive: true});
  writeFileSync(report,
    '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<testsuites tests="${cases.length}" failures="${failed.length}" disabled="0" errors="0" name="AllTests">\n` +
    `  <testsuite name="page" tests="${cases.length}" failures="${failed.length}" disabled="0" errors="0">\n` +
    testcases + '  </testsuite>\n</testsuites>\n');
}
process.exit(failed.length === 0 && cases.length > 0 ? 0 : 1);
