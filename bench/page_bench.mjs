// Rehearse.html's speed in a headless chromium: how soon the page is ready
// (from the start of loading to its first result shown), the time to
// rehearse a script of 100, 1,000, 10,000 and 100,000 lines and show its
// results, and the interface's rehearse() of each alone (one run, --format
// json); and typing with a 2,000-line script in the editor: how long the
// page holds a key before the editor shows it, and how long until the
// key's result is shown; and the longest task of the page's thread while a
// 5 MB line and 300,000 lines are pasted, rehearsed and shown. A
// measurement, not a test: it prints the medians
// of five runs (three for 100,000 lines), and where the time to ready goes:
// the median of each mark the page and its program make on the way to the
// first result (performance marks named "quillmark: ..."). Beside it, in
// the same runs, a plain page with the script in a textarea: how soon it is
// loaded, the figure the page's ready is held against.
// Usage: node bench/page_bench.mjs build/browser/bin/Rehearse.html build/page-driver/node_modules
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {launchChromium} from '../tests/browser/chromium.mjs';

const [page, driver] = process.argv.slice(2);
const runs = 5;

// N lines of the kinds a scene has: comments that queue values and arm an
// overwrite, the event lines they change, and recorded lines.
function script(count) {
  const lines = ['title', 'comment quillmark_start_record'];
  for (let i = 0; lines.length < count; ++i) {
    lines.push(`comment quillmark_add_param: 1, ${i}`, 'comment quillmark_overwrite_next',
      `event 122 "" 0 ${i}`, `event 101 "Line ${i}" 0 0 2`, `comment just a remark ${i}`);
  }
  return lines.slice(0, count).join('\n') + '\n';
}

// The plain page: the first scene of the script in a textarea, and nothing else.
const plainFolder = mkdtempSync(join(tmpdir(), 'quillmark-plain-'));
const plainPage = join(plainFolder, 'plain.html');
writeFileSync(plainPage, '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>A plain page</title></head>' +
  `<body><label for="script">The script</label><textarea id="script" rows="30" cols="80">${script(40)}</textarea>` +
  '<script>addEventListener(\'load\', () => { window.readyAt = performance.now(); });</script></body></html>\n');
const plainReady = [];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const browser = await launchChromium(driver);
const sizes = [100, 1000, 10000, 100000];
const ready = [];
const readyMarks = [];
const firstKey = [];
const shown = Object.fromEntries(sizes.map((n) => [n, []]));
const alone = Object.fromEntries(sizes.map((n) => [n, []]));
const keyHeld = [];
const longestTask = {};
const keyResult = [];
for (let run = 0; run < runs; ++run) {
  const plain = await browser.newContext();
  const plainTab = await plain.newPage();
  await plainTab.goto(pathToFileURL(plainPage).href);
  await plainTab.waitForFunction(() => window.readyAt !== undefined, null, {polling: 5});
  plainReady.push(await plainTab.evaluate(() => window.readyAt));
  await plain.close();

  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.goto(pathToFileURL(page).href);
  await tab.waitForFunction(() => window.quillmarkPage?.timings.shownAt !== null, null, {polling: 5});
  ready.push(await tab.evaluate(() => window.quillmarkPage.timings.shownAt));
  // The last mark, the first results drawn, comes a frame after they are shown.
  await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20))));
  readyMarks.push(await tab.evaluate(() => {
    const marks = {'the page read (responseEnd)': performance.getEntriesByType('navigation')[0].responseEnd};
    for (const mark of performance.getEntriesByType('mark')) {
      if (mark.name.startsWith('quillmark: ')) marks[mark.name.slice('quillmark: '.length)] = mark.startTime;
    }
    return marks;
  }));

  // The first key typed once the page is ready, at the end of its script:
  // how soon, from the start of loading, its result is shown.
  await tab.focus('#script');
  await tab.keyboard.press('Control+End');
  await tab.evaluate(() => {
    const editor = document.querySelector('#script');
    editor.addEventListener('keydown', () => {
      window.firstKeyAt = performance.now();
    }, {once: true});
  });
  await tab.keyboard.type('#');
  await tab.waitForFunction(() => window.firstKeyAt !== undefined && window.quillmarkPage.idle() &&
    window.quillmarkPage.timings.shownAt > window.firstKeyAt, null, {polling: 5});
  firstKey.push(await tab.evaluate(() => [window.firstKeyAt, window.quillmarkPage.timings.shownAt]));

  await tab.uncheck('#as-you-type');
  for (const n of sizes) {
    if (n === 100000 && run >= 3) continue;
    const text = script(n);
    const [onPage, byItself, said] = await tab.evaluate(async (t) => {
      window.quillmarkPage.paste(t);
      const start = performance.now();
      await window.quillmarkPage.rehearse();
      const page = performance.now() - start;
      const before = performance.now();
      await window.quillmark.rehearse(t, {format: 'json'});
      return [page, performance.now() - before, document.querySelector('#summary').textContent];
    }, text);
    if (!said.startsWith(`${n} step(s) rehearsed`)) throw new Error(`the page says: ${said}`);
    shown[n].push(onPage);
    alone[n].push(byItself);
  }

  // Huge results, once: the longest task of the page's thread (a long
  // task, as the browser reports them) from the paste to the results drawn.
  if (run === 0) {
    for (const [name, text] of [['a 5 MB line', `title\nevent 101 "${'a'.repeat(5e6)}" 0\n`], ['300,000 lines', script(300000)]]) {
      longestTask[name] = await tab.evaluate(async (t) => {
        const tasks = [];
        const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
        observer.observe({type: 'longtask'});
        await new Promise((resolve) => setTimeout(resolve, 50));
        window.quillmarkPage.paste(t);
        await window.quillmarkPage.rehearse();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100)));
        observer.disconnect();
        return Math.max(0, ...tasks);
      }, text);
    }
  }

  // Typing: a key at the end of a 2,000-line script, rehearsed as typed.
  await tab.check('#as-you-type');
  await tab.evaluate((t) => window.quillmarkPage.paste(t), script(2000));
  await tab.waitForFunction(() => window.quillmarkPage.idle());
  await tab.focus('#script');
  await tab.keyboard.press('Control+End');
  await tab.evaluate(() => {
    const editor = document.querySelector('#script');
    window.keyTimes = {};
    editor.addEventListener('keydown', () => {
      window.keyTimes.down = performance.now();
    }, {once: true});
    editor.addEventListener('input', () => {
      // The editor shows the key once the handlers are done and a frame is drawn.
      requestAnimationFrame(() => setTimeout(() => {
        window.keyTimes.painted = performance.now();
      }, 0));
    }, {once: true});
  });
  await tab.keyboard.type('#');
  await tab.waitForFunction(() => window.keyTimes.painted !== undefined && window.quillmarkPage.idle() &&
    window.quillmarkPage.timings.shownAt > window.keyTimes.down, null, {polling: 5});
  const times = await tab.evaluate(() => [window.keyTimes.painted - window.keyTimes.down,
    window.quillmarkPage.timings.shownAt - window.keyTimes.down]);
  keyHeld.push(times[0]);
  keyResult.push(times[1]);
  await context.close();
}
await browser.close();
rmSync(plainFolder, {recursive: true, force: true});
const ms = (values) => `${median(values).toFixed(0)} ms`.padStart(9);
console.log(`Rehearse.html, medians of ${runs} runs in headless chromium:`);
console.log(`  ready: from loading to the first result shown ${ms(ready)} (min ${Math.min(...ready).toFixed(0)} ms)`);
console.log(`  a plain page with a textarea, loaded   ${ms(plainReady)} (min ${Math.min(...plainReady).toFixed(0)} ms); ` +
  `the page takes ${(median(ready) / median(plainReady)).toFixed(1)} times as long`);
const names = [...new Set(readyMarks.flatMap(Object.keys))];
const markTimes = names.map((name) => [name, median(readyMarks.map((m) => m[name]).filter((t) => t !== undefined))]);
for (const [name, time] of markTimes.sort((a, b) => a[1] - b[1])) console.log(`    ${ms([time])}  ${name}`);
console.log(`  the first key once ready: typed at ${ms(firstKey.map(([typed]) => typed))}, its result shown at ` +
  `${ms(firstKey.map(([, result]) => result))} (${ms(firstKey.map(([typed, result]) => result - typed)).trim()} after the key)`);
console.log('  lines     rehearsed and shown    rehearse() alone');
for (const n of sizes) console.log(`  ${String(n).padStart(7)} ${ms(shown[n]).padStart(20)} ${ms(alone[n]).padStart(19)}`);
console.log(`  a key with 2,000 lines: shown in the editor after ${ms(keyHeld)}, its result after ${ms(keyResult)}`);
for (const [name, time] of Object.entries(longestTask)) {
  console.log(`  ${name} pasted and rehearsed: the page's longest task ${time.toFixed(0)} ms (one run)`);
}
