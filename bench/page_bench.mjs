// Rehearse.html's speed in a headless chromium: the time from opening the
// page to its first result (the first example rehearsed), and the time to
// rehearse a script of 10,000 lines typed into it and show the results (the
// tables' first rows), and then to lay out every row of them; and what the
// interface's rehearse() costs on that script with its steps (a text run and
// a --format json run) and without them (the text run alone). A measurement,
// not a test: it prints the medians of five runs.
// Usage: node bench/page_bench.mjs build/browser/bin/Rehearse.html build/page-driver/node_modules
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {launchChromium} from '../tests/browser/chromium.mjs';

const [page, driver] = process.argv.slice(2);
const runs = 5;

// 10,000 lines of the kinds a scene has: comments that queue values and arm
// an overwrite, the event lines they change, and recorded lines.
function longScript() {
  const lines = ['title', 'comment quillmark_start_record'];
  for (let i = 0; lines.length < 10000; ++i) {
    lines.push(`comment quillmark_add_param: 1, ${i}`, 'comment quillmark_overwrite_next',
      `event 122 "" 0 ${i}`, `event 101 "Line ${i}" 0 0 2`, `comment just a remark ${i}`);
  }
  return lines.slice(0, 10000).join('\n') + '\n';
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const scratch = mkdtempSync(join(tmpdir(), 'quillmark-page-bench-'));
const browser = await launchChromium(driver);
const firstResult = [];
const longRun = [];
const allRows = [];
const withSteps = [];
const textOnly = [];
const script = longScript();
for (let run = 0; run < runs; ++run) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  const started = Date.now();
  await tab.goto(pathToFileURL(page).href);
  await tab.waitForFunction(() => document.querySelector('#summary').dataset.status !== undefined,
    null, {polling: 5});
  firstResult.push(Date.now() - started);

  await tab.uncheck('#as-you-type');
  const ms = await tab.evaluate(async (text) => {
    const editor = document.querySelector('#script');
    editor.value = text;
    editor.dispatchEvent(new Event('input'));
    const start = performance.now();
    await window.quillmarkPage.rehearse();
    return performance.now() - start;
  }, script);
  const summary = await tab.textContent('#summary');
  if (!summary.startsWith('10000 step(s) rehearsed')) throw new Error(`the page says: ${summary}`);
  longRun.push(ms);
  // Every row of the three tables laid out, as "Show all" does.
  allRows.push(await tab.evaluate(() => {
    const start = performance.now();
    document.querySelector('#more-steps').click();
    document.body.getBoundingClientRect();
    return performance.now() - start;
  }));
  const [both, one] = await tab.evaluate(async (text) => {
    const timed = async (options) => {
      const start = performance.now();
      await window.quillmark.rehearse(text, options);
      return performance.now() - start;
    };
    return [await timed({}), await timed({steps: false})];
  }, script);
  withSteps.push(both);
  textOnly.push(one);
  await context.close();
}
await browser.close();
rmSync(scratch, {recursive: true, force: true});
console.log(`Rehearse.html, median of ${runs} runs in headless chromium:`);
console.log(`  from opening the page to the first result: ${median(firstResult).toFixed(0)} ms`);
console.log(`  to rehearse 10,000 lines and show them:    ${median(longRun).toFixed(0)} ms`);
console.log(`  then to lay out all their rows (Show all): ${median(allRows).toFixed(0)} ms`);
console.log(`  rehearse() of the 10,000 lines with steps:  ${median(withSteps).toFixed(0)} ms`);
console.log(`  rehearse() of them without steps:           ${median(textOnly).toFixed(0)} ms`);
