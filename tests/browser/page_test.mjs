// Rehearse.html in a real browser: Debian's chromium, headless, driven by
// playwright-core, with axe-core's accessibility checks run in the page. The
// page is opened from file:// in a folder whose path has blanks and letters
// outside ASCII, with every request other than the page's own file refused
// and counted. Each check is a case of a report in GoogleTest's form, which
// scripts/test counts; the screenshot of the page with an example loaded is
// kept at SCREENSHOT for people to look at.
// Usage: node page_test.mjs Rehearse.html DRIVER_NODE_MODULES SOURCE_DIR SCREENSHOT.png [REPORT]
// (QUILLMARK_PAGE_CASES=REGEX runs only the cases it names.)
import {copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {launchChromium} from './chromium.mjs';
import {writeJUnit} from './junit.mjs';

const [pagePath, driver, sourceDir, screenshot, report] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), 'quillmark-page-'));
const kit = join(scratch, 'Mon kit de répétition', 'Quillmark Ærø');
mkdirSync(kit, {recursive: true});
const page = join(kit, 'Rehearse.html');
copyFileSync(pagePath, page);
const pageUrl = pathToFileURL(page).href;

// QUILLMARK_PAGE_CASES, a regular expression, runs only the cases it finds
// in their names (the checks after a case may rely on what it left).
const only = process.env.QUILLMARK_PAGE_CASES ? new RegExp(process.env.QUILLMARK_PAGE_CASES) : null;
const cases = [];
async function check(name, body) {
  if (only !== null && !only.test(name)) return;
  const failures = [];
  const started = Date.now();
  try {
    await body((condition, message) => {
      if (!condition) failures.push(message);
    });
  } catch (e) {
    failures.push(`threw: ${e.stack ?? e}`);
  }
  cases.push({name, failures});
  console.log(`${failures.length ? 'FAILED' : 'passed'} ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
}

const example = (name) => readFileSync(join(sourceDir, 'examples', name));
const readIfThere = (path) => (existsSync(path) ? readFileSync(path) : null);
// The record lines an example expects ("| ..." after "expect record").
const expectedRecordLines = (script) => {
  const lines = script.toString('utf8').split('\n');
  return lines.slice(lines.indexOf('expect record') + 1).filter((l) => l.startsWith('|'));
};

const browser = await launchChromium(driver);
const foreign = [];
const pageErrors = [];
// Each tab answers the page's questions (may it replace unsaved work?) as
// answer says, and keeps them in asked.
let answer = 'accept';
const asked = [];
async function newContext() {
  const context = await browser.newContext({acceptDownloads: true, viewport: {width: 1400, height: 1000}});
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:') || url.startsWith('data:') || url.startsWith('blob:')) return route.continue();
    foreign.push(url);
    return route.abort();
  });
  return context;
}
async function newTab(context) {
  const tab = await context.newPage();
  tab.on('pageerror', (e) => pageErrors.push(String(e)));
  tab.on('console', (m) => {
    if (m.type() === 'error') pageErrors.push(m.text());
  });
  tab.on('dialog', (dialog) => {
    asked.push(dialog.message());
    return answer === 'accept' ? dialog.accept() : dialog.dismiss();
  });
  return tab;
}
const context = await newContext();
let tab = await newTab(context);

// Waits until the page has shown the results of the editor's current text.
const settled = () => tab.waitForFunction(() => window.quillmarkPage && window.quillmarkPage.idle(), null, {polling: 20});
// The editor's text and the line its selection starts on, as the page gives them.
const editorText = () => tab.evaluate(() => window.quillmarkPage.text());
const selectedLine = () => tab.evaluate(() =>
  window.quillmarkPage.text().slice(0, window.quillmarkPage.selection()[0]).split('\n').length);
const summary = () => tab.textContent('#summary');
// Types text over the whole script: all selected by the editor's own key,
// as a selection set from outside (as fill sets it) can be put back by the
// editor, as it takes the focus, before the text arrives.
async function typeScript(text) {
  await tab.focus('#script');
  await tab.keyboard.press('Control+A');
  await tab.waitForFunction(() => {
    const [from, to] = window.quillmarkPage.selection();
    return from === 0 && to === window.quillmarkPage.text().length;
  }, null, {polling: 20});
  if (text === '') await tab.keyboard.press('Delete');
  else await tab.keyboard.insertText(text);
  // The editor reads what was typed into it by its next frame.
  await tab.waitForFunction((typed) => window.quillmarkPage.text() === typed, text, {polling: 20});
  await settled();
}
// Opens a script file as the picker gives it, and waits for its results.
async function openFile(selector, name, bytes) {
  await tab.setInputFiles(selector, {name, mimeType: 'text/plain', buffer: bytes});
  await tab.waitForFunction((n) => document.querySelector('#script-name').textContent === n, name, {polling: 20});
  await settled();
}
async function downloaded(selector) {
  const [download] = await Promise.all([tab.waitForEvent('download'), tab.click(selector)]);
  return {name: download.suggestedFilename(), bytes: readFileSync(await download.path())};
}
async function axeViolations() {
  if (!(await tab.evaluate(() => 'axe' in window))) {
    await tab.addScriptTag({path: join(driver, 'axe-core', 'axe.min.js')});
  }
  return tab.evaluate(async () => {
    const results = await window.axe.run(document, {resultTypes: ['violations']});
    return results.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

// Every compile of WebAssembly, in the page and in its Workers (whose code
// the page makes from a Blob), is counted, and every instance made from a
// compiled module: the program is compiled once per page.
const countWasm = `(() => {
  self.quillmarkCompiles = 0;
  self.quillmarkInstances = 0;
  for (const name of ['compile', 'compileStreaming']) {
    const original = WebAssembly[name];
    if (original === undefined) continue;
    WebAssembly[name] = function (...args) {
      ++self.quillmarkCompiles;
      return original.apply(this, args);
    };
  }
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (source, ...rest) {
    if (source instanceof WebAssembly.Module) ++self.quillmarkInstances;
    else ++self.quillmarkCompiles;
    return instantiate.call(this, source, ...rest);
  };
})();
`;
// The runs the page hands its Workers are counted as it sends them: a Worker
// whose run was stopped is gone, with its own counts.
await context.addInitScript(`${countWasm}
{
  window.quillmarkWorkerRuns = 0;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message?.method !== undefined) ++window.quillmarkWorkerRuns;
    return post.call(this, message, ...rest);
  };
  const PageBlob = Blob;
  window.Blob = class extends PageBlob {
    constructor(parts = [], options = undefined) {
      super(options?.type === 'text/javascript' ? [${JSON.stringify(countWasm)}, ...parts] : parts, options);
    }
  };
}`);
await tab.goto(pageUrl);

await check('page.loads_offline_and_shows_the_first_example', async (expect) => {
  await tab.waitForFunction(() => document.querySelector('#summary').dataset.status !== undefined);
  expect(/exit status 0/.test(await summary()), `summary: ${await summary()}`);
  expect((await editorText()).length > 0, 'the editor is empty');
  const size = readFileSync(pagePath).length;
  expect(size <= 1.5 * 1024 * 1024, `the page is ${size} bytes`);
});

// The program's bytes are read by the browser's own base64 decoder where it
// has one; a browser without it reads them by its older one, and answers
// the same.
await check('page.loads_without_the_browsers_base64_decoder', async (expect) => {
  const elsewhere = await newContext();
  await elsewhere.addInitScript(() => {
    delete Uint8Array.fromBase64;
  });
  const other = await newTab(elsewhere);
  await other.goto(pageUrl);
  await other.waitForFunction(() => document.querySelector('#summary').dataset.status !== undefined);
  const said = await other.textContent('#summary');
  await tab.waitForFunction(() => document.querySelector('#summary').dataset.status !== undefined);
  expect(said === (await summary()), `summary: ${said}, where the first tab says: ${await summary()}`);
  expect(await other.evaluate(() => Uint8Array.fromBase64 === undefined), 'the decoder is still there');
  await elsewhere.close();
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
  await settled();
  const transcript = await tab.textContent('#transcript');
  expect(transcript === example('record-a-scene.transcript').toString('utf8'), `transcript:\n${transcript}`);
  await tab.click('#transcript-pane summary');
  await tab.screenshot({path: screenshot, fullPage: true});
});

await check('page.record_download_has_the_native_bytes', async (expect) => {
  const {name, bytes} = await downloaded('#download-record');
  expect(name === 'QuillmarkRecord.txt', `named ${name}`);
  expect(Buffer.compare(bytes, example('record-a-scene.record')) === 0, `downloaded ${JSON.stringify(bytes.toString('latin1'))}`);
});

// The example saved in code page 932 and declared so is offered like the
// others, and loaded as its file is read: the editor shows its text, and
// the page answers as the command does with its options.
await check('page.example_in_a_code_page_answers_as_the_command', async (expect) => {
  const name = 'a-japanese-message.events';
  const offered = await tab.$$eval('#example option', (options) => options.map((o) => o.value));
  expect(offered.includes(name), `examples offered: ${offered.join(', ')}`);
  await tab.setChecked('#strict', true);
  await tab.selectOption('#example', name);
  await tab.click('#load-example');
  await tab.waitForFunction((n) => document.querySelector('#script-name').textContent === `my-${n}`, name);
  await settled();
  const text = new TextDecoder('shift_jis').decode(example(name));
  expect((await editorText()) === text, `the editor holds ${(await editorText()).slice(0, 300)}`);
  await tab.click('#transcript-pane summary');
  await settled();
  const transcript = await tab.textContent('#transcript');
  expect(transcript === example('a-japanese-message.transcript').toString('utf8'), `transcript:\n${transcript}`);
  expect((await tab.$eval('#summary', (e) => e.dataset.status)) === '0', `summary: ${await summary()}`);
  await tab.click('#transcript-pane summary');
  // Saved, it is the kit's file again, in its code page.
  const {bytes} = await downloaded('#save-script');
  expect(Buffer.compare(bytes, example(name)) === 0, 'saved in other bytes than the example\'s');
  await tab.setChecked('#strict', false);
});

// Every scenario the page can give the options of, opened as its file is:
// the transcript and error output the page shows, its exit status and the
// record file it offers are the command's, with the code page, --strict
// and --escape-non-ascii its .args name. Those whose options only a command
// line has (--check, --help, several scripts, an unknown code page) are
// counted as left out.
await check('page.every_scenario_answers_as_the_command', async (expect) => {
  const codePages = await tab.$$eval('#code-page option', (options) => options.map((o) => o.value));
  let compared = 0;
  const leftOut = [];
  await tab.click('#transcript-pane summary');
  for (const folder of ['tests/scenarios', 'examples']) {
    const directory = join(sourceDir, folder);
    for (const file of readdirSync(directory).filter((f) => f.endsWith('.events')).sort()) {
      const base = join(directory, file.slice(0, -'.events'.length));
      const args = (readIfThere(`${base}.args`)?.toString('utf8') ?? '').split('\n').filter((l) => l !== '');
      const options = {codePage: '', strict: false, escape: false};
      let usable = true;
      for (let i = 0; i < args.length && usable; ++i) {
        if (args[i] === '--encoding' && codePages.includes(args[i + 1])) options.codePage = args[++i];
        else if (args[i] === '--strict') options.strict = true;
        else if (args[i] === '--escape-non-ascii') options.escape = true;
        else if (args[i] === '--record-out') ++i;
        else usable = false;
      }
      if (!usable) {
        leftOut.push(file);
        continue;
      }
      await tab.selectOption('#code-page', options.codePage);
      await tab.setChecked('#strict', options.strict);
      await tab.setChecked('#escape-non-ascii', options.escape);
      await openFile('#open-script', file, readFileSync(`${base}.events`));
      await tab.waitForFunction(() => document.querySelector('#transcript').textContent !== '');
      const expected = Buffer.concat([readIfThere(`${base}.transcript`) ?? Buffer.alloc(0),
        readIfThere(`${base}.error`) ?? Buffer.alloc(0)]).toString('utf8');
      const shown = await tab.textContent('#transcript');
      expect(shown === expected, `${file}: the page shows\n${shown}\nwhere the command shows\n${expected}`);
      const statusFile = readIfThere(`${base}.status`);
      const status = statusFile !== null ? statusFile.toString().trim() : readIfThere(`${base}.error`) === null ? '0' : null;
      const pageStatus = await tab.$eval('#summary', (e) => e.dataset.status);
      expect(status === null ? pageStatus !== '0' : pageStatus === status, `${file}: exit status ${pageStatus}, not ${status}`);
      const record = readIfThere(`${base}.record`);
      const offered = !(await tab.isDisabled('#download-record'));
      expect(offered === (record !== null), `${file}: a record file ${offered ? 'offered' : 'not offered'}`);
      if (offered && record !== null) {
        const {bytes} = await downloaded('#download-record');
        expect(Buffer.compare(bytes, record) === 0, `${file}: record ${JSON.stringify(bytes.toString('latin1'))}`);
      }
      ++compared;
    }
  }
  await tab.click('#transcript-pane summary');
  await tab.setChecked('#strict', false);
  await tab.setChecked('#escape-non-ascii', false);
  await tab.selectOption('#code-page', '');
  expect(compared >= 45, `only ${compared} scenarios compared; left out: ${leftOut.join(', ')}`);
  expect(leftOut.length <= 11, `left out: ${leftOut.join(', ')}`);
});

await check('page.compiles_the_program_once', async (expect) => {
  const inPage = await tab.evaluate(() => self.quillmarkCompiles);
  const workers = tab.workers();
  const inWorkers = await Promise.all(workers.map((w) => w.evaluate(() => [self.quillmarkCompiles, self.quillmarkInstances])));
  const compiles = inPage + inWorkers.reduce((n, [c]) => n + c, 0);
  const workerRuns = await tab.evaluate(() => window.quillmarkWorkerRuns);
  expect(workers.length === 1, `${workers.length} Workers`);
  expect(compiles === 1, `compiled ${compiles} times (${inPage} in the page, ${inWorkers.map(([c]) => c).join(', ')} in its Workers)`);
  expect(workerRuns >= 40, `only ${workerRuns} runs in the Worker`);
});

// A rehearsal is one run of the program, the transcript shown or not.
async function instances() {
  const inWorkers = await Promise.all(tab.workers().map((w) => w.evaluate(() => self.quillmarkInstances)));
  return (await tab.evaluate(() => self.quillmarkInstances)) + inWorkers.reduce((n, i) => n + i, 0);
}
for (const transcriptOpen of [false, true]) {
  await check(`page.one_run_per_rehearsal.transcript_${transcriptOpen ? 'open' : 'closed'}`, async (expect) => {
    if (transcriptOpen) {
      await tab.click('#transcript-pane summary');
      await settled();
    }
    const before = await instances();
    // A text of its own in each case: an edit that changes nothing is no edit.
    await typeScript(`event 101 "one run" ${transcriptOpen ? 1 : 0}\nexit\n`);
    const runs = (await instances()) - before;
    expect(runs === 1, `${runs} runs for one rehearsal`);
    const shown = await tab.textContent('#transcript');
    expect(!transcriptOpen || shown.includes('"one run"'), `the transcript shows: ${shown}`);
    if (transcriptOpen) await tab.click('#transcript-pane summary');
  });
}

// Mistakes typed: each shows its remark beside its line, in the gutter (on
// hover, and by keyboard beside the editor) and in the steps or problems; a
// click on the line goes to it.
const mistakes = [
  {name: 'misspelt_command', script: 'title\ncomment quillmark_add_parm: 1, 2\n', line: 2, mark: 'warned',
   says: /did you mean "quillmark_add_param"/, where: '#steps'},
  {name: 'dropped_value', script: 'title\ncomment quillmark_add_param: 7, 5\ncomment quillmark_overwrite_next\nevent 101 "x" 1 2\n',
   line: 4, mark: 'warned', says: /dropped/, where: '#steps'},
  {name: 'record_not_met', script: 'title\ncomment quillmark_start_record\nevent 101 "a" 1\nexit\nexpect record\n| nothing\n',
   line: 5, mark: 'failed', says: /not met/, where: '#steps'},
  {name: 'bad_line', script: 'title\nevnt 101 "x" 1\n', line: 2, mark: 'failed', says: /./, where: '#problems'},
  // An end-of-script warning at the line where what it names began.
  {name: 'text_left_pending', script: 'title\ncomment quillmark_add_param: 1, 2\ncomment quillmark_append_string: hi\nevent 101 "a" 0\n',
   line: 3, mark: 'warned', says: /at the end of the script \(from line 3\).*"hi" was collected but never armed/,
   where: '#problems'},
];
for (const m of mistakes) {
  await check(`page.mistake_shows_at_its_line.${m.name}`, async (expect) => {
    await typeScript(m.script);
    const marked = await tab.$$eval('#editor [data-line]', (marks) =>
      marks.map((m) => [m.dataset.line, [...m.classList].filter((c) => c !== 'mark').join(' ')]));
    const wantedMarks = [[String(m.line), m.mark]];
    if (m.name === 'text_left_pending') wantedMarks.unshift(['2', 'warned']);
    expect(JSON.stringify(marked) === JSON.stringify(wantedMarks), `gutter marks: ${JSON.stringify(marked)}`);
    const text = await tab.textContent(m.where);
    expect(m.says.test(text), `${m.where} says: ${text}`);
    // The mark's remark on hover is what the results say of the line.
    const hover = await tab.getAttribute(`#editor [data-line="${m.line}"]`, 'title');
    expect(hover !== null && hover.length > 0, `line ${m.line}'s mark has no remark`);
    await tab.click(`${m.where} .line-link[aria-label="go to line ${m.line}"]`);
    const selected = await selectedLine();
    expect(selected === m.line, `the click went to line ${selected}`);
    const told = await tab.textContent('#line-remark');
    expect(told.startsWith(`Line ${m.line}: `) && told.includes(hover.split('\n')[0]), `beside the editor: ${told}; on hover: ${hover}`);
  });
}

// The step words and the command words, as the program's tables give
// them, are coloured where a step starts and after 'comment'; every other
// word, a misspelt one among them, is plain, and the colours show the
// editor's text as it is.
await check('page.step_and_command_words_are_coloured', async (expect) => {
  const script = 'title\ncomment quillmark_add_param: 1, 2\n  exit\ncomment quillmark_add_parm: 3\n' +
    'evnt 101 "title" 0\n# comment quillmark_stop_record\ncomment\tquillmark_overwrite_next\nexpect record\n| title\n';
  await typeScript(script);
  const drawn = await tab.$$eval('#script .cm-line', (lines) => lines.map((line) => ({
    text: line.textContent,
    steps: [...line.querySelectorAll('.step-word')].map((w) => w.textContent),
    commands: [...line.querySelectorAll('.command-word')].map((w) => w.textContent),
  })));
  const lines = script.split('\n');
  expect(JSON.stringify(drawn.map((d) => d.text)) === JSON.stringify(lines), `drawn: ${JSON.stringify(drawn.map((d) => d.text))}`);
  const coloured = drawn.map((d) => [...d.steps, ...d.commands].join(' '));
  const wanted = ['title', 'comment quillmark_add_param', 'exit', 'comment', '', '', 'comment quillmark_overwrite_next',
    'expect', '', ''];
  expect(JSON.stringify(coloured) === JSON.stringify(wanted), `coloured: ${JSON.stringify(coloured)}`);
});

// Completed as typed, by keyboard: the list at the caret is a listbox the
// editor points into (aria-activedescendant); Tab or Enter takes the word
// chosen, the arrows choose, Escape closes, undo takes a word taken back;
// axe-core finds nothing with the list open.
const shownWords = () => tab.$$eval('.cm-tooltip-autocomplete [role="option"]', (options) =>
  options.map((o) => `${o.textContent}${o.getAttribute('aria-selected') === 'true' ? '*' : ''}`).join(' '));
// The list comes a moment after the key that asks for it: the words shown
// once they are the ones wanted, or after a second, whatever they are then.
// The editor lets the keys that choose and take act on a list only after
// its first moment, so that a key meant for the text is not taken by a
// list that has just appeared: an author who reads the list waits longer.
async function wordsOffered(wanted) {
  const until = Date.now() + (wanted === '' ? 500 : 1000);
  let shown = await shownWords();
  while (Date.now() < until && (wanted === '' || shown !== wanted)) {
    await tab.waitForTimeout(20);
    shown = await shownWords();
  }
  await tab.waitForTimeout(150);
  return shown;
}
await check('page.words_are_completed_by_keyboard', async (expect) => {
  await typeScript('title\n');
  await tab.focus('#script');
  await tab.keyboard.press('Control+End');
  const pointsAt = () => tab.evaluate(() => {
    const id = document.querySelector('#script').getAttribute('aria-activedescendant');
    return id === null ? null : document.getElementById(id)?.textContent ?? `no element ${id}`;
  });
  await tab.keyboard.type('co');
  const list = await wordsOffered('comment*');
  expect(list === 'comment*', `after "co": ${list}`);
  expect((await pointsAt()) === 'comment', `the editor points at ${await pointsAt()}`);
  const violations = await axeViolations();
  expect(violations.length === 0, `axe-core with the list open:\n${violations.join('\n')}`);
  await tab.keyboard.press('Tab');
  expect((await editorText()) === 'title\ncomment', `after Tab: ${JSON.stringify(await editorText())}`);
  expect((await shownWords()) === '' && (await pointsAt()) === null, `still open: ${await shownWords()}`);
  // Undo takes the word taken back to the letters typed, and redo gives it again.
  await tab.keyboard.press('Control+z');
  expect((await editorText()) === 'title\nco', `after undo: ${JSON.stringify(await editorText())}`);
  await tab.keyboard.press('Control+y');
  expect((await editorText()) === 'title\ncomment', `after redo: ${JSON.stringify(await editorText())}`);
  await tab.keyboard.type(' quillmark_s');
  const commands = await wordsOffered('quillmark_set_index* quillmark_start_record quillmark_stop_record');
  expect(commands === 'quillmark_set_index* quillmark_start_record quillmark_stop_record', `list: ${commands}`);
  await tab.keyboard.press('ArrowDown');
  expect((await pointsAt()) === 'quillmark_start_record', `after ArrowDown: ${await pointsAt()}`);
  await tab.keyboard.press('Enter');
  expect((await editorText()) === 'title\ncomment quillmark_start_record', `after Enter: ${JSON.stringify(await editorText())}`);
  // Escape closes the list and leaves the text as typed; Enter is then a new line.
  await tab.keyboard.press('Enter');
  await tab.keyboard.type('ex');
  const steps = await wordsOffered('expect* exit');
  expect(steps === 'expect* exit', `after "ex": ${steps}`);
  await tab.keyboard.press('Escape');
  expect((await shownWords()) === '', `after Escape: ${await shownWords()}`);
  await tab.keyboard.press('Enter');
  expect((await editorText()) === 'title\ncomment quillmark_start_record\nex\n', `after Escape and Enter: ${JSON.stringify(await editorText())}`);
  // No list inside a word, nor for a word no step or command starts with.
  await tab.keyboard.type('comment quillmark_x');
  expect((await wordsOffered('')) === '', `for quillmark_x: ${await shownWords()}`);
  await tab.keyboard.press('Home');
  await tab.keyboard.type('e');
  expect((await wordsOffered('')) === '', `inside a word: ${await shownWords()}`);
  await settled();
});

// Japanese typed through an input method: the composition goes into the
// line as the input method commits it, and typing goes on after it.
await check('page.japanese_input_is_composed', async (expect) => {
  await typeScript('title\nevent 101 "" 0\n');
  await tab.focus('#script');
  await tab.keyboard.press('Control+End');
  await tab.keyboard.press('ArrowUp');
  await tab.keyboard.press('End');
  for (let i = 0; i < 3; ++i) await tab.keyboard.press('ArrowLeft');
  const inputMethod = await tab.context().newCDPSession(tab);
  for (const text of ['に', 'にほ', 'にほん']) {
    await inputMethod.send('Input.imeSetComposition', {text, selectionStart: text.length, selectionEnd: text.length});
  }
  await inputMethod.send('Input.insertText', {text: '日本'});
  await tab.keyboard.type('語');
  await inputMethod.detach();
  expect((await editorText()) === 'title\nevent 101 "日本語" 0\n', `the editor holds ${JSON.stringify(await editorText())}`);
  await settled();
});

// The list sits at the word typed, where the editor lays it out: after
// tabs, which are wider than a character.
await check('page.completion_list_is_at_the_word', async (expect) => {
  await typeScript('title\n\t\t');
  await tab.focus('#script');
  await tab.keyboard.press('Control+End');
  await tab.keyboard.type('co');
  const list = await wordsOffered('comment*');
  const place = await tab.evaluate(() => {
    const line = [...document.querySelectorAll('#script .cm-line')].find((l) => l.textContent === '\t\tco');
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    let word = null;
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const at = node.data.indexOf('co');
      if (at >= 0) {
        word = document.createRange();
        word.setStart(node, at);
        word.setEnd(node, at + 2);
      }
    }
    const typed = word.getBoundingClientRect();
    const listed = document.querySelector('.cm-tooltip-autocomplete').getBoundingClientRect();
    return {word: typed.left, list: listed.left, below: listed.top >= typed.bottom - 1};
  });
  expect(list === 'comment*', `after "co": ${list}`);
  expect(Math.abs(place.word - place.list) < 10 && place.below,
    `the list is at x ${place.list}, the word at x ${place.word} (below it: ${place.below})`);
  await tab.keyboard.press('Escape');
  await settled();
});

await check('page.unmet_expectation_shows_its_first_difference', async (expect) => {
  const script = 'title\ncomment quillmark_append_string: Hello, there.\ncomment quillmark_overwrite_next\n' +
    'event 101 "Hi" 0\nexpect 101 "Hello, where." 0\n';
  await typeScript(script);
  const row = await tab.textContent('#steps tr[data-line="5"]');
  const command = await tab.evaluate((text) => window.quillmark.rehearse(text, {name: 'x.events', steps: false}), script);
  const difference = /first difference: (.*)/.exec(command.transcript)[1];
  expect(row.includes(`first difference: ${difference}`), `the row says: ${row}; the transcript: ${difference}`);
});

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
    const {bytes} = await downloaded('#download-record');
    expect(Buffer.compare(bytes, record) === 0, 'the script does not record the same bytes');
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
// text, the code page chosen is kept (or, for a file in none that is
// chosen, recognised), and the rehearsal gives the event line the game's
// bytes; saved, the file has its bytes again.
const utf16 = (text, little) => {
  const body = Buffer.from(text, 'utf16le');
  if (!little) body.swap16();
  return Buffer.concat([Buffer.from(little ? [0xff, 0xfe] : [0xfe, 0xff]), body]);
};
const line = 'event 101 "Café" 0\n';
const shiftJis = (text) => Buffer.concat([Buffer.from('event 101 "'), text, Buffer.from('" 0\n')]);
const encodings = [
  {name: 'utf8', bytes: Buffer.from(line), codePage: '', shown: 'Café'},
  {name: 'utf8_bom', bytes: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(line)]), codePage: '', shown: 'Café'},
  {name: 'utf16le', bytes: utf16(line, true), codePage: '', shown: 'Café'},
  {name: 'utf16be', bytes: utf16(line, false), codePage: '', shown: 'Café'},
  // Chosen before a UTF-8 file is opened, the game's code page stays.
  {name: 'utf8_with_1252_chosen', chosen: '1252', bytes: Buffer.from(line), codePage: '1252', shown: 'Café'},
  // A file in no code page chosen: shown in the code page it is recognised
  // as, which is offered as the game's and, chosen, gives the game its text.
  {name: 'code_page_1252', bytes: Buffer.from(line, 'latin1'), offered: '1252', codePage: '1252', shown: 'Café'},
  {name: 'code_page_932_recognised', text: 'event 101 "メニューを表示" 0\n',
   bytes: shiftJis(Buffer.from([0x83, 0x81, 0x83, 0x6a, 0x83, 0x85, 0x81, 0x5b, 0x82, 0xf0, 0x95, 0x5c, 0x8e, 0xa6])),
   offered: '932', codePage: '932', shown: 'メニューを表示'},
  // A file that declares its code page is run in it: nothing to choose.
  {name: 'code_page_932_declared', text: '# coding: cp932\nevent 101 "メニューを表示" 0\n',
   bytes: Buffer.concat([Buffer.from('# coding: cp932\n'),
     shiftJis(Buffer.from([0x83, 0x81, 0x83, 0x6a, 0x83, 0x85, 0x81, 0x5b, 0x82, 0xf0, 0x95, 0x5c, 0x8e, 0xa6]))]),
   declared: '932 (Japanese)', codePage: '', shown: 'メニューを表示'},
  // Chosen before the file is opened, the game's code page reads it.
  {name: 'code_page_932', chosen: '932', text: 'event 101 "日本" 0\n',
   bytes: shiftJis(Buffer.from([0x93, 0xfa, 0x96, 0x7b])), codePage: '932', shown: '日本'},
];
for (const e of encodings) {
  await check(`page.opens_a_script.${e.name}`, async (expect) => {
    await tab.selectOption('#code-page', e.chosen ?? '');
    await openFile('#open-script', `${e.name}.events`, e.bytes);
    expect((await editorText()) === (e.text ?? line), `editor holds ${JSON.stringify(await editorText())}`);
    const offer = await tab.isVisible('#code-page-offer-button') ? await tab.textContent('#code-page-offer-button') : null;
    expect(offer === (e.offered ? `Choose ${e.offered} as the game's code page` : null), `offered: ${offer}`);
    if (e.declared) {
      const told = await tab.isVisible('#code-page-offer') ? await tab.textContent('#code-page-offer-text') : null;
      expect(told === `${e.name}.events declares code page ${e.declared} on its first line: the editor shows it, ` +
        'and the game gets its text, in that code page.', `told: ${told}`);
    }
    if (e.offered) {
      expect((await tab.inputValue('#code-page')) === '', 'the code page was chosen without asking');
      await tab.click('#code-page-offer-button');
      await settled();
    }
    expect((await tab.inputValue('#code-page')) === e.codePage, `code page ${await tab.inputValue('#code-page')}`);
    const after = await tab.textContent('#events tr.after');
    expect(after.includes(e.shown), `event line after: ${after}`);
    const {bytes} = await downloaded('#save-script');
    expect(Buffer.compare(bytes, e.bytes) === 0, `saved as ${JSON.stringify(bytes.toString('latin1'))}`);
  });
}

// The page refuses what the command refuses: a character the game's code
// page lacks, with the command's message at its line.
await check('page.refuses_a_character_the_code_page_lacks', async (expect) => {
  await tab.selectOption('#code-page', '932');
  await typeScript('title\nevent 101 "café" 0\n');
  const command = await tab.evaluate((text) =>
    window.quillmark.rehearse(text, {encoding: 932, name: 'x.events', steps: false}), 'title\nevent 101 "café" 0\n');
  const message = /x\.events:2: (.*)/.exec(command.errors)?.[1];
  expect(command.status !== 0 && message !== undefined, `the command: ${command.status} ${command.errors}`);
  const pageStatus = await tab.$eval('#summary', (e) => e.dataset.status);
  expect(pageStatus === String(command.status), `the page's status ${pageStatus}, the command's ${command.status}`);
  const problems = await tab.textContent('#problems');
  expect(problems.includes(`line 2: ${message}`), `problems: ${problems}`);
  const said = await summary();
  expect(said === `The script was not run: fix the lines named below; exit status ${command.status}.`, `summary: ${said}`);
  await tab.selectOption('#code-page', '');
});

// A record in the game's code page becomes a script in its text, on the
// page and through the interface alike.
await check('page.record_in_a_code_page_becomes_its_text', async (expect) => {
  const record = await tab.evaluate(async () => {
    const run = await window.quillmark.rehearse(
      'comment quillmark_start_record\nevent 101 "メニューを表示" 0\nexit\n', {encoding: 932, steps: false});
    return [...run.record];
  });
  const made = await tab.evaluate((bytes) =>
    window.quillmark.scriptFromRecord(new Uint8Array(bytes), {encoding: 932}), record);
  expect(made.status === 0 && made.script.includes('"メニューを表示"'), `scriptFromRecord: ${made.script}${made.errors}`);
  await tab.selectOption('#code-page', '932');
  await tab.setInputFiles('#open-record', {name: 'menu.txt', mimeType: 'text/plain', buffer: Buffer.from(record)});
  await tab.waitForFunction(() => document.querySelector('#script-name').textContent === 'menu.events');
  await settled();
  expect((await editorText()) === made.script, `the editor holds ${await editorText()}`);
  const {bytes} = await downloaded('#download-record');
  expect(Buffer.compare(bytes, Buffer.from(record)) === 0, `recorded again as ${JSON.stringify(bytes.toString('latin1'))}`);
  await tab.selectOption('#code-page', '');
});

// Nothing lost: loading an example or opening a file over unsaved work
// asks first, and keeps the work when the answer is no; an example edited
// is saved under a name of its own.
await check('page.asks_before_replacing_unsaved_work', async (expect) => {
  await typeScript('title\ncomment my own work\n');
  asked.length = 0;
  answer = 'dismiss';
  await tab.click('#load-example');
  await tab.setInputFiles('#open-script', {name: 'other.events', mimeType: 'text/plain', buffer: Buffer.from('title\n')});
  await tab.waitForTimeout(200);
  expect(asked.length === 2, `asked ${asked.length} times`);
  expect((await editorText()) === 'title\ncomment my own work\n', `the editor holds ${await editorText()}`);
  answer = 'accept';
  await tab.selectOption('#example', 'change-a-message.events');
  await tab.click('#load-example');
  await settled();
  expect(asked.length === 3, `asked ${asked.length} times`);
  expect((await editorText()) === example('change-a-message.events').toString('utf8'), 'the example was not loaded');
  // Unchanged, the example is replaced without a question.
  await tab.click('#load-example');
  expect(asked.length === 3, 'asked before replacing an unchanged example');
  const {name} = await downloaded('#save-script');
  expect(name === 'my-change-a-message.events', `saved as ${name}`);
});

// Kept: a reload brings back the script and the code page.
await check('page.reload_keeps_the_script_and_code_page', async (expect) => {
  await tab.selectOption('#code-page', '1252');
  await typeScript('title\ncomment kept across a reload\n');
  await tab.waitForTimeout(400);
  await tab.reload();
  await tab.waitForFunction(() => document.querySelector('#summary').dataset.status !== undefined);
  await settled();
  expect((await editorText()) === 'title\ncomment kept across a reload\n', `after a reload: ${await editorText()}`);
  expect((await tab.inputValue('#code-page')) === '1252', `code page ${await tab.inputValue('#code-page')}`);
});

// Shared: the link carries the script and code page in its fragment, and
// opens the page with them elsewhere (a browser with nothing kept).
await check('page.share_link_opens_the_script', async (expect) => {
  const script = 'title\nevent 101 "日本 & more #1" 0\n';
  await tab.selectOption('#code-page', '932');
  await typeScript(script);
  const link = await tab.evaluate(() => window.quillmark.shareLink());
  await tab.click('#share');
  expect((await tab.inputValue('#share-link')) === link, 'the link offered is not shareLink()');
  expect(link.startsWith(pageUrl + '#'), `link: ${link.slice(0, 200)}`);
  const elsewhere = await newContext();
  const other = await newTab(elsewhere);
  const requests = [];
  other.on('request', (r) => requests.push(r.url()));
  await other.goto(link);
  await other.waitForFunction(() => document.querySelector('#summary').dataset.status !== undefined);
  await other.waitForFunction(() => window.quillmarkPage.idle());
  const opened = await other.evaluate(() => window.quillmarkPage.text());
  expect(opened === script, `opened: ${opened}`);
  expect((await other.inputValue('#code-page')) === '932', `code page ${await other.inputValue('#code-page')}`);
  expect(!(await other.evaluate(() => location.hash)), 'the fragment is left in the address');
  expect(requests.every((url) => !url.includes('#') && !url.includes('script=')), `requests: ${requests.join(' ')}`);
  await elsewhere.close();
  await tab.selectOption('#code-page', '');
});

// Every byte kept: a file with CR LF, a lone LF among them, bytes the editor
// cannot show (a 932 file behind a UTF-8 byte order mark), or characters its
// code page lacks. An edit changes the bytes of the lines edited only; an
// edit that would lose bytes asks before saving, and saves nothing when the
// answer is no.
const crlf = (text) => Buffer.from(text.replace(/\n/g, '\r\n'));
const japanese = Buffer.from([0x93, 0xfa, 0x96, 0x7b]); // 日本 in code page 932
const keptBytes = [
  {name: 'crlf', bytes: crlf('title\nevent 101 "a" 0\nexit\n'), line: 2,
   saved: crlf('title\nevent 101 "ab" 0\nexit\n')},
  {name: 'mixed_line_ends', bytes: Buffer.from('title\r\nevent 101 "a" 0\nexit\r\n'), line: 2,
   saved: Buffer.from('title\r\nevent 101 "ab" 0\nexit\r\n')},
  {name: 'utf16le_crlf', bytes: utf16('title\r\nevent 101 "a" 0\r\n', true), line: 2,
   saved: utf16('title\r\nevent 101 "ab" 0\r\n', true)},
  {name: 'code_page_932_behind_a_utf8_mark', chosen: '932',
   bytes: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('title\r\nevent 101 "'), japanese,
     Buffer.from('" 0\r\nevent 102 "a" 0\r\n')]), line: 3,
   saved: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('title\r\nevent 101 "'), japanese,
     Buffer.from('" 0\r\nevent 102 "ab" 0\r\n')]),
   // Edited, the line with the bytes the editor cannot show asks first.
   lossyLine: 2},
  {name: 'character_code_page_1252_lacks', chosen: '1252', bytes: Buffer.from('title\nevent 101 "caf\xe9" 0\n', 'latin1'),
   line: 2, typed: '日', asks: true},
];
for (const k of keptBytes) {
  await check(`page.saving_keeps_every_byte.${k.name}`, async (expect) => {
    await tab.selectOption('#code-page', k.chosen ?? '');
    await openFile('#open-script', `${k.name}.events`, k.bytes);
    // The character typed before the line's closing quote.
    const typeOnLine = async (line, text) => {
      const at = await tab.evaluate((n) => {
        const lines = window.quillmarkPage.text().split('\n');
        return lines.slice(0, n - 1).join('\n').length + (n > 1 ? 1 : 0) + lines[n - 1].lastIndexOf('"');
      }, line);
      await tab.evaluate((offset) => window.quillmarkPage.select(offset), at);
      await tab.keyboard.insertText(text);
      await settled();
    };
    await typeOnLine(k.line, k.typed ?? 'b');
    asked.length = 0;
    if (k.asks) {
      answer = 'dismiss';
      await tab.click('#save-script');
      await tab.waitForTimeout(200);
      answer = 'accept';
      expect(asked.length === 1 && /lacks/.test(asked[0]), `asked: ${asked.join(' | ')}`);
    } else {
      const {bytes} = await downloaded('#save-script');
      expect(Buffer.compare(bytes, k.saved) === 0, `saved as ${JSON.stringify(bytes.toString('latin1'))}`);
      expect(asked.length === 0, `asked: ${asked.join(' | ')}`);
    }
    if (k.lossyLine) {
      await typeOnLine(k.lossyLine, 'c');
      answer = 'dismiss';
      await tab.click('#save-script');
      await tab.waitForTimeout(200);
      answer = 'accept';
      expect(asked.length === 1 && asked[0].includes(`Line(s) ${k.lossyLine} had bytes`), `asked: ${asked.join(' | ')}`);
    }
    await tab.selectOption('#code-page', '');
  });
}

// Every example and every scenario the page can run (its options on the
// page): opened, one character typed at its start and taken back, saved:
// the file's bytes each time, the character's in its encoding while it is
// there; shared, the link opened in a fresh page (an example's) or in a
// second tab (a scenario's, read as the same page reads a link it is
// opened with, when its fragment changes) gives the same transcript and
// record file.
const pageOptions = (args) => {
  const options = {codePage: '', strict: false, escape: false};
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--encoding') options.codePage = args[++i];
    else if (args[i] === '--strict') options.strict = true;
    else if (args[i] === '--escape-non-ascii') options.escape = true;
    else return null;
  }
  return options;
};
const roundTrips = [];
const pageCodePages = await tab.$$eval('#code-page option', (options) => options.map((o) => o.value));
for (const folder of ['examples', 'tests/scenarios']) {
  for (const file of readdirSync(join(sourceDir, folder)).filter((n) => n.endsWith('.events')).sort()) {
    const argsFile = readIfThere(join(sourceDir, folder, file.replace(/\.events$/, '.args')));
    const options = pageOptions(argsFile === null ? [] : argsFile.toString('utf8').split('\n').filter((l) => l !== ''));
    if (options !== null && (options.codePage === '' || pageCodePages.includes(options.codePage))) roundTrips.push({folder, file, options, bytes: readFileSync(join(sourceDir, folder, file))});
  }
}
const markOf = (bytes) => [[0xef, 0xbb, 0xbf], [0xff, 0xfe], [0xfe, 0xff]].find((m) => m.every((b, i) => bytes[i] === b)) ?? [];
const withX = (bytes) => {
  const mark = markOf(bytes);
  const x = mark[0] === 0xff ? [0x78, 0] : mark[0] === 0xfe ? [0, 0x78] : [0x78];
  return Buffer.concat([Buffer.from(mark), Buffer.from(x), bytes.subarray(mark.length)]);
};
const shownRun = (page) => page.evaluate(() => ({record: document.querySelector('#record').textContent,
  transcript: document.querySelector('#transcript').textContent, summary: document.querySelector('#summary').textContent}));
await check('page.every_file_round_trips', async (expect) => {
  const elsewhere = await newContext();
  const second = await newTab(elsewhere);
  await second.goto(pageUrl);
  await second.click('#transcript-pane summary');
  await tab.click('#transcript-pane summary');
  for (const {folder, file, options, bytes} of roundTrips) {
    const what = `${folder}/${file}`;
    await tab.selectOption('#code-page', options.codePage);
    await tab.setChecked('#strict', options.strict);
    await tab.setChecked('#escape-non-ascii', options.escape);
    await openFile('#open-script', file, bytes);
    await tab.evaluate(() => window.quillmarkPage.select(0));
    await tab.keyboard.insertText('x');
    // Saving takes the editor's text as it is: no rehearsal is waited for.
    await tab.waitForFunction(() => window.quillmarkPage.text().startsWith('x'), null, {polling: 20});
    const typed = await downloaded('#save-script');
    expect(Buffer.compare(typed.bytes, withX(bytes)) === 0, `${what} with x saved as ${JSON.stringify(typed.bytes.toString('latin1').slice(0, 80))}`);
    await tab.evaluate(() => window.quillmarkPage.select(1));
    await tab.keyboard.press('Backspace');
    await tab.waitForFunction(() => !window.quillmarkPage.text().startsWith('x'), null, {polling: 20});
    const saved = await downloaded('#save-script');
    await settled();
    expect(saved.name === file && Buffer.compare(saved.bytes, bytes) === 0, `${what} saved as ${saved.name}: ${JSON.stringify(saved.bytes.toString('latin1').slice(0, 80))}`);
    await tab.waitForFunction(() => document.querySelector('#transcript').textContent !== '');
    const here = await shownRun(tab);
    const link = await tab.evaluate(() => window.quillmark.shareLink());
    const fresh = folder === 'examples';
    const other = fresh ? await newTab(elsewhere) : second;
    if (fresh) await other.goto(link);
    else await other.evaluate((fragment) => (location.hash = fragment), link.slice(link.indexOf('#')));
    await other.waitForFunction((name) => window.quillmarkPage?.idle() && document.querySelector('#script-name').textContent === name,
      file, {polling: 20});
    await other.setChecked('#strict', options.strict);
    await other.setChecked('#escape-non-ascii', options.escape);
    if (fresh) await other.click('#transcript-pane summary');
    await other.waitForFunction(() => window.quillmarkPage.idle() && document.querySelector('#transcript').textContent !== '', null, {polling: 20});
    const there = await shownRun(other);
    expect(JSON.stringify(there) === JSON.stringify(here), `${what} shared: ${JSON.stringify(there).slice(0, 300)}\nhere: ${JSON.stringify(here).slice(0, 300)}`);
    expect((await other.textContent('#script-name')) === file, `${what} shared is named ${await other.textContent('#script-name')}`);
    if (fresh) await other.close();
  }
  await elsewhere.close();
  await tab.click('#transcript-pane summary');
  await tab.selectOption('#code-page', '');
  await tab.setChecked('#strict', false);
  await tab.setChecked('#escape-non-ascii', false);
});

// Two tabs at once: each keeps its own script across a reload; a new tab
// shows neither.
await check('page.two_tabs_keep_their_own_scripts', async (expect) => {
  const first = tab;
  const second = await newTab(context);
  await second.goto(pageUrl);
  await second.waitForFunction(() => window.quillmarkPage?.idle(), null, {polling: 20});
  await typeScript('title\ncomment the first tab\n');
  tab = second;
  await typeScript('title\ncomment the second tab\n');
  await tab.waitForTimeout(400);
  for (const [page, own] of [[first, 'first'], [second, 'second']]) {
    await page.reload();
    await page.waitForFunction(() => window.quillmarkPage?.idle(), null, {polling: 20});
    const text = await page.evaluate(() => window.quillmarkPage.text());
    expect(text === `title\ncomment the ${own} tab\n`, `the ${own} tab holds ${JSON.stringify(text)}`);
  }
  const third = await newTab(context);
  await third.goto(pageUrl);
  await third.waitForFunction(() => window.quillmarkPage?.idle(), null, {polling: 20});
  const fresh = await third.evaluate(() => window.quillmarkPage.text());
  expect(!fresh.includes('tab\n'), `a new tab shows ${JSON.stringify(fresh)}`);
  await third.close();
  await second.close();
  tab = first;
});

// A failure is named, never a status the program did not give: the
// browser refusing memory to an instance rejects the promise, and the page
// says so.
await check('page.failure_is_a_rejection_and_named', async (expect) => {
  const outcome = await tab.evaluate(async () => {
    const real = WebAssembly.instantiate;
    WebAssembly.instantiate = () => Promise.reject(new RangeError('WebAssembly.Memory(): could not allocate memory'));
    try {
      await window.quillmark.rehearse('title\n');
      return 'resolved';
    } catch (e) {
      return `${e.name}: ${e.message}`;
    } finally {
      WebAssembly.instantiate = real;
    }
  });
  expect(/^RehearsalError: .*could not allocate memory/.test(outcome), `rehearse: ${outcome}`);
  // And after it, runs go on.
  const after = await tab.evaluate(async () => (await window.quillmark.rehearse('title\n')).status);
  expect(after === 0, `the run after it: ${after}`);
});

// 5,000 appends of 100 characters: the JSON grows with the script, the
// promise gives the command's status, and the steps end as the run did.
await check('page.five_thousand_appends_give_their_status', async (expect) => {
  const outcome = await tab.evaluate(async () => {
    const lines = ['title'];
    for (let i = 0; i < 5000; ++i) lines.push(`comment quillmark_append_string: ${'x'.repeat(99)}${i % 10}`);
    const text = lines.join('\n') + '\n';
    const json = await window.quillmark.rehearse(text, {format: 'json'});
    const plain = await window.quillmark.rehearse(text, {steps: false});
    const last = json.steps.at(-1);
    const pending = json.steps.filter((s) => s.stateFields).at(-1).stateFields.text;
    return {status: json.status, plain: plain.status, end: last.kind, endStatus: last.status,
      size: json.transcript.length, pending: pending.length, warnings: last.counts.warnings};
  });
  expect(outcome.status === outcome.plain && outcome.end === 'end' && outcome.endStatus === outcome.status,
    `outcome: ${JSON.stringify(outcome)}`);
  expect(outcome.pending === 500000 && outcome.warnings === 1, `the pending text: ${JSON.stringify(outcome)}`);
  expect(outcome.size < 20e6, `${outcome.size} bytes of JSON`);
});

await check('page.two_hundred_rehearsals_at_once_all_settle', async (expect) => {
  const outcome = await tab.evaluate(async () => {
    const script = 'title\ncomment quillmark_start_record\nevent 101 "a" 1\nexit\n';
    const runs = Array.from({length: 200}, () => window.quillmark.rehearse(script));
    const settledRuns = await Promise.allSettled(runs);
    return settledRuns.map((r) => (r.status === 'fulfilled' ? r.value.status : `rejected: ${r.reason}`));
  });
  const bad = outcome.filter((s) => s !== 0);
  expect(outcome.length === 200 && bad.length === 0, `${bad.length} of 200 did not give status 0: ${bad.slice(0, 3)}`);
});

// A 5 MB script pasted: the page answers, and the editor lays out the lines
// in view only, each with its number.
await check('page.five_megabyte_paste_is_answered', async (expect) => {
  await tab.uncheck('#as-you-type');
  const outcome = await tab.evaluate(async () => {
    const lines = ['title', 'comment quillmark_start_record'];
    for (let i = 0; lines.length < 156000; ++i) {
      lines.push(`comment quillmark_add_param: 1, ${i}`, 'comment quillmark_overwrite_next',
        `event 122 "" 0 ${i}`, `event 101 "A line of the scene, number ${i}" 0 0 2`, `comment stage direction ${i}`);
    }
    const text = lines.join('\n') + '\n';
    document.querySelector('#script').focus();
    window.quillmarkPage.paste(text);
    await window.quillmarkPage.rehearse();
    // Scrolled far down, the editor draws the lines then in view.
    const scroller = document.querySelector('#editor .cm-scroller');
    scroller.scrollTop = 100000 * 18;
    await new Promise((resolve) => scroller.addEventListener('scroll', resolve, {once: true}));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const drawn = [...document.querySelectorAll('#script .cm-line')].map((line) => line.textContent);
    const numbers = [...document.querySelectorAll('#editor .line-numbers .cm-gutterElement')]
      .filter((n) => n.style.visibility !== 'hidden').map((n) => Number(n.textContent));
    const top = Math.floor(scroller.scrollTop / 18) + 1;
    // The lines numbered are the ones in view, laid out in their order;
    // the caret's line may be laid out besides them.
    const numbered = numbers.map((n) => lines[n - 1]).join('\n');
    return {size: text.length, lines: lines.length, summary: document.querySelector('#summary').textContent,
      record: document.querySelector('#record').textContent.split('\n').length,
      recordNote: document.querySelector('#record-note').textContent,
      kept: window.quillmarkPage.text() === text, drawn: drawn.length, numbers: numbers.length,
      inView: numbers.includes(top) && numbers.includes(top + 20),
      asNumbered: numbers.every((n, i) => i === 0 || n === numbers[i - 1] + 1) && drawn.join('\n').includes(numbered)};
  });
  expect(outcome.size >= 5e6 && outcome.kept, `${outcome.size} bytes; the editor holds them: ${outcome.kept}`);
  expect(outcome.summary.startsWith(`${outcome.lines} step(s) rehearsed`), `summary: ${outcome.summary}`);
  expect(outcome.drawn > 20 && outcome.drawn < 300, `${outcome.drawn} lines laid out`);
  // The record file, megabytes long, is shown to its first lines.
  expect(outcome.record === 2000 && outcome.recordNote.includes('(its first 2000 lines: download it for the rest)'),
    `${outcome.record} record lines shown; the note: ${outcome.recordNote}`);
  expect(outcome.inView && outcome.asNumbered,
    `${outcome.numbers} line numbers; the lines in view among them: ${outcome.inView}; each as numbered: ${outcome.asNumbered}`);
  await tab.evaluate(async () => {
    window.quillmarkPage.paste('title\n');
    await window.quillmarkPage.rehearse();
  });
  await tab.check('#as-you-type');
});

// Find and replace, go to line, and the next and previous remark, by the
// editor's keys.
await check('page.find_replace_go_to_line_and_remarks', async (expect) => {
  await typeScript('title\ncomment stage\ncomment quillmark_add_parm: 1\ncomment stage\ncomment quillmark_add_parm: 2\n');
  await tab.evaluate(() => window.quillmarkPage.select(0));
  const stops = [];
  for (const key of ['F8', 'F8', 'F8', 'Shift+F8']) {
    await tab.keyboard.press(key);
    stops.push(await selectedLine());
  }
  expect(stops.join() === '3,5,3,5', `F8, F8, F8, Shift+F8 went to lines ${stops}`);
  const told = await tab.textContent('#line-remark');
  expect(told.startsWith('Line 5: warning:'), `told: ${told}`);
  await tab.keyboard.press('Control+Alt+g');
  await tab.fill('.cm-goto-line input[name="line"]', '4');
  await tab.keyboard.press('Enter');
  expect((await selectedLine()) === 4, `go to line 4 went to ${await selectedLine()}`);
  await tab.evaluate(() => window.quillmarkPage.select(0));
  await tab.keyboard.press('Control+f');
  await tab.keyboard.type('add_parm');
  await tab.keyboard.press('Enter');
  expect((await selectedLine()) === 3, `found on line ${await selectedLine()}`);
  await tab.focus('.cm-search input[name="replace"]');
  await tab.keyboard.type('add_param');
  await tab.click('.cm-search button[name="replaceAll"]');
  await tab.waitForFunction(() => !window.quillmarkPage.text().includes('parm'), null, {polling: 20});
  await settled();
  const violations = await axeViolations();
  expect(violations.length === 0, `axe-core with the search panel open:\n${violations.join('\n')}`);
  await tab.click('.cm-search button[name="close"]');
  await tab.keyboard.press('Escape');
});

// A run can be stopped, and a run made out of date by new typing is ended:
// its Worker is terminated, not waited for, and the next run is the new
// text's.
await check('page.long_run_is_stopped', async (expect) => {
  const long = () => {
    const lines = ['title'];
    for (let i = 0; i < 100000; ++i) lines.push(`comment quillmark_add_param: 1, ${i}`, `event 101 "line ${i}" 0`);
    return lines.join('\n') + '\n';
  };
  await tab.evaluate(() => {
    window.quillmarkTerminated = 0;
    const terminate = Worker.prototype.terminate;
    Worker.prototype.terminate = function () {
      ++window.quillmarkTerminated;
      return terminate.call(this);
    };
  });
  // Stopped by the author.
  await tab.evaluate((text) => {
    window.quillmarkPage.paste(text);
  }, long());
  await tab.waitForFunction(() => !document.querySelector('#stop').disabled, null, {polling: 20});
  await tab.click('#stop');
  await settled();
  const said = await summary();
  expect(said === 'The rehearsal was stopped: change the script or rehearse it again.', `summary: ${said}`);
  // Typed over while it runs.
  await tab.evaluate((text) => window.quillmarkPage.paste(text), long());
  await tab.waitForFunction(() => !document.querySelector('#stop').disabled, null, {polling: 20});
  await typeScript('title\nevent 101 "short" 0\n');
  const after = await summary();
  expect(after.startsWith('2 step(s) rehearsed'), `summary: ${after}`);
  const terminated = await tab.evaluate(() => window.quillmarkTerminated);
  expect(terminated === 2, `${terminated} Workers terminated`);
  expect(await tab.isDisabled('#stop'), 'Stop is offered with no run');
});

// A huge text is never laid out whole: a 5 MB line is shown cut, with the
// number of characters left out, and a long transcript a piece at a time.
await check('page.huge_texts_shown_in_pieces', async (expect) => {
  await tab.uncheck('#as-you-type');
  await tab.click('#transcript-pane summary');
  const outcome = await tab.evaluate(async () => {
    const long = 'a'.repeat(5e6);
    window.quillmarkPage.paste(`title\nevent 101 "${long}" 0\n`);
    await window.quillmarkPage.rehearse();
    const cells = [...document.querySelectorAll('#steps td, #events td, #state td')].map((c) => c.textContent.length);
    const cut = document.querySelector('#events').textContent.includes('a… (4998000 more characters)');
    const lines = ['title'];
    for (let i = 0; i < 2500; ++i) lines.push(`comment line ${i}`);
    window.quillmarkPage.paste(lines.join('\n') + '\n');
    await window.quillmarkPage.rehearse();
    return {longest: Math.max(...cells), cut};
  });
  expect(outcome.longest < 5000 && outcome.cut, `the longest cell: ${outcome.longest}; cut and told: ${outcome.cut}`);
  await settled();
  const shownLines = () => tab.evaluate(() => document.querySelector('#transcript').textContent.split('\n').length);
  const first = await shownLines();
  const more = await tab.textContent('#more-transcript');
  while (await tab.isVisible('#more-transcript')) await tab.click('#more-transcript');
  const all = await shownLines();
  const whole = await tab.evaluate(async () => {
    const run = await window.quillmark.rehearse(window.quillmarkPage.text(), {name: document.querySelector('#script-name').textContent, steps: false});
    return run.transcript + run.errors;
  });
  expect(first === 2000 && /^Show the next \d+ lines of the transcript \(\d+ more\)$/.test(more), `${first} lines first; ${more}`);
  expect((await tab.textContent('#transcript')) === whole, `${all} lines after every piece; the whole has ${whole.split('\n').length}`);
  await tab.click('#transcript-pane summary');
  await tab.check('#as-you-type');
});

// Every screen and every user: no violation axe-core finds, at a desktop's
// width and a phone's, and no horizontal scroll at 400 pixels.
for (const width of [1280, 400]) {
  await check(`page.accessible_at_${width}_pixels`, async (expect) => {
    await tab.setViewportSize({width, height: 900});
    await typeScript(`${example('record-a-scene.events')}comment quillmark_add_parm: 1\n`);
    await tab.click('#transcript-pane summary');
    await tab.waitForFunction(() => document.querySelector('#transcript').textContent !== '');
    const violations = await axeViolations();
    expect(violations.length === 0, `axe-core:\n${violations.join('\n')}`);
    const wide = await tab.evaluate(() => document.documentElement.scrollWidth);
    expect(wide <= width, `the page is ${wide} pixels wide`);
    await tab.click('#transcript-pane summary');
    if (width === 400) await tab.screenshot({path: screenshot.replace(/\.png$/, '-400.png'), fullPage: true});
  });
}
await tab.setViewportSize({width: 1400, height: 1000});

// By keyboard: the controls in order from the top, each showing its focus
// (the file pickers' on their labels), and the results of a 1,000-line
// script a few tab stops from the editor: each table's line links are one
// stop, walked with the arrow keys; the record and the transcript scroll
// by keyboard.
await check('page.keyboard_path', async (expect) => {
  const lines = ['title'];
  for (let i = 0; i < 1000; ++i) lines.push(`comment quillmark_add_parm: ${i}`);
  await typeScript(lines.join('\n') + '\n');
  await tab.focus('#example');
  await tab.keyboard.press('Shift+Tab');
  await tab.keyboard.press('Shift+Tab');
  const picker = await tab.evaluate(() => {
    const active = document.activeElement;
    const label = document.querySelector(`label[for="${active.id}"]`);
    return {id: active.id, outline: label ? getComputedStyle(label).outlineStyle : 'no label'};
  });
  expect(picker.id === 'open-script' && picker.outline !== 'none', `focus: ${JSON.stringify(picker)}`);
  await tab.focus('#script');
  const stops = [];
  for (let i = 0; i < 30; ++i) {
    await tab.keyboard.press('Tab');
    const at = await tab.evaluate(() => {
      const e = document.activeElement;
      const visible = getComputedStyle(e).outlineStyle !== 'none';
      return `${e.id || e.className || e.tagName}${visible ? '' : ' (no focus ring)'}`;
    });
    stops.push(at);
    if (at.startsWith('SUMMARY')) break;
  }
  expect(stops.at(-1) === 'SUMMARY', `tab stops: ${stops.join(', ')}`);
  expect(stops.length <= 12, `${stops.length} tab stops from the editor to the transcript: ${stops.join(', ')}`);
  expect(stops.every((s) => !s.includes('no focus ring')), `stops: ${stops.join(', ')}`);
  expect(stops.includes('record'), `the record is not a tab stop: ${stops.join(', ')}`);
  // The steps' links: one stop, the arrows move along them, Enter goes to the line.
  await tab.focus('#steps .line-link[tabindex="0"]');
  await tab.keyboard.press('ArrowDown');
  await tab.keyboard.press('ArrowDown');
  await tab.keyboard.press('Enter');
  const selected = await selectedLine();
  expect(selected === 3, `Enter on the third link went to line ${selected}`);
  // A remark's link to the guide: along its row from the line's link, and
  // named for what it opens.
  await tab.focus('#steps .line-link[tabindex="0"]');
  await tab.keyboard.press('ArrowRight');
  const guide = await tab.evaluate(() => {
    const e = document.activeElement;
    return {className: e.className, name: e.getAttribute('aria-label'), href: e.getAttribute('href'), tabIndex: e.tabIndex,
      ring: getComputedStyle(e).outlineStyle};
  });
  expect(guide.className === 'guide-link' && guide.tabIndex === 0 && guide.ring !== 'none' &&
    guide.href === `Guide.html#${guide.name?.split(':')[0]}` &&
    /^[a-z0-9-]+: the guide's entry for this warning, in a new tab$/.test(guide.name), `focus: ${JSON.stringify(guide)}`);
  await tab.keyboard.press('ArrowLeft');
  const back = await tab.evaluate(() => document.activeElement.className);
  expect(back === 'line-link', `ArrowLeft went to ${back}`);
});

await check('page.asks_nothing_of_the_network_and_throws_nothing', async (expect) => {
  expect(foreign.length === 0, `requests: ${foreign.join(' ')}`);
  expect(pageErrors.length === 0, `errors: ${pageErrors.join('\n')}`);
});

await browser.close();
rmSync(scratch, {recursive: true, force: true});

const failed = cases.filter((c) => c.failures.length > 0);
for (const c of failed) console.log(`FAILED ${c.name}:\n  ${c.failures.join('\n  ')}`);
console.log(`${cases.length - failed.length} passed, ${failed.length} failed`);
if (report !== undefined) writeJUnit(report, 'page', cases);
process.exit(failed.length === 0 && cases.length > 0 ? 0 : 1);
