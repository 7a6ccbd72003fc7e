// Rehearse.html's behaviour: the editor, opening and saving scripts, the
// examples, and the results of window.quillmark (the browser build) shown as
// the author types. Everything the page shows about a step comes from the
// harness's own output: the JSON objects for the tables, the transcript as
// printed.
(() => {
  const $ = (id) => document.getElementById(id);
  const editor = $('script');
  const gutter = $('gutter');
  const codePage = $('code-page');
  const examples = JSON.parse($('examples').textContent);

  // How the script's file is stored; kept when it is saved again.
  let form = 'plain'; // 'plain', 'utf8-bom', 'utf16le', 'utf16be'
  let scriptName = 'untitled.events';
  let record = null; // the last run's record file bytes

  // ---- Code pages: the browser's decoders, and for encoding the inverse of
  // the decoder, made once per code page.
  const decoderLabels = {
    874: 'windows-874', 932: 'shift_jis', 936: 'gbk', 949: 'euc-kr', 950: 'big5',
    1250: 'windows-1250', 1251: 'windows-1251', 1252: 'windows-1252', 1253: 'windows-1253',
    1254: 'windows-1254', 1255: 'windows-1255', 1256: 'windows-1256', 1257: 'windows-1257',
    1258: 'windows-1258',
  };
  const doubleByte = new Set([932, 936, 949, 950]);
  const encoders = new Map();
  function encoderFor(page) {
    if (encoders.has(page)) return encoders.get(page);
    const decoder = new TextDecoder(decoderLabels[page], {fatal: true});
    const table = new Map();
    const learn = (bytes) => {
      try {
        const text = decoder.decode(bytes);
        if ([...text].length === 1 && !table.has(text)) table.set(text, bytes);
      } catch (e) {
        // Not a character of this code page.
      }
    };
    for (let b = 0x80; b <= 0xff; ++b) learn(Uint8Array.of(b));
    if (doubleByte.has(page)) {
      for (let lead = 0x81; lead <= 0xfe; ++lead) {
        for (let trail = 0x40; trail <= 0xfe; ++trail) learn(Uint8Array.of(lead, trail));
      }
    }
    encoders.set(page, table);
    return table;
  }
  // The text in the game's code page; characters it lacks are counted and
  // written as UTF-8, so that the rehearsal still shows them.
  function encodeInCodePage(text, page) {
    const table = encoderFor(page);
    const out = [];
    let missing = 0;
    for (const ch of text) {
      const code = ch.codePointAt(0);
      if (code < 0x80) {
        out.push(code);
      } else if (table.has(ch)) {
        out.push(...table.get(ch));
      } else {
        ++missing;
        out.push(...new TextEncoder().encode(ch));
      }
    }
    return {bytes: Uint8Array.from(out), missing};
  }
  const gamePage = () => (codePage.value === '' ? null : Number(codePage.value));
  const singleByteText = (page) => page !== null && page !== 65001;

  // ---- The script's bytes, as a file holds them and as the rehearsal reads them.
  function utf16(text, littleEndian) {
    const out = new Uint8Array(2 + 2 * text.length);
    const view = new DataView(out.buffer);
    view.setUint16(0, 0xfeff, littleEndian);
    for (let i = 0; i < text.length; ++i) view.setUint16(2 + 2 * i, text.charCodeAt(i), littleEndian);
    return out;
  }
  // The script's bytes as its file keeps them, which is how the rehearsal
  // takes them too: the command reads UTF-16 itself.
  function scriptBytes() {
    const text = editor.value;
    const note = $('encoding-note');
    note.textContent = '';
    if (form === 'utf16le') return utf16(text, true);
    if (form === 'utf16be') return utf16(text, false);
    const page = gamePage();
    if (form !== 'utf8-bom' && singleByteText(page)) {
      const {bytes, missing} = encodeInCodePage(text, page);
      if (missing > 0) {
        note.textContent = `${missing} character(s) are not in code page ${page}: they are written as UTF-8.`;
      }
      return bytes;
    }
    const body = new TextEncoder().encode(text);
    if (form !== 'utf8-bom') return body;
    const out = new Uint8Array(3 + body.length);
    out.set([0xef, 0xbb, 0xbf]);
    out.set(body, 3);
    return out;
  }
  // Reads a file's bytes into the editor: UTF-16 by its byte order mark,
  // UTF-8 with or without one, else the game's code page (or 1252 when none
  // is chosen, which is then chosen).
  function openScript(bytes, name) {
    const starts = (...prefix) => prefix.every((b, i) => bytes[i] === b);
    let text;
    if (starts(0xff, 0xfe)) {
      form = 'utf16le';
      text = new TextDecoder('utf-16le').decode(bytes.subarray(2));
    } else if (starts(0xfe, 0xff)) {
      form = 'utf16be';
      text = new TextDecoder('utf-16be').decode(bytes.subarray(2));
    } else if (starts(0xef, 0xbb, 0xbf)) {
      form = 'utf8-bom';
      text = new TextDecoder().decode(bytes.subarray(3));
    } else {
      form = 'plain';
      try {
        text = new TextDecoder('utf-8', {fatal: true}).decode(bytes);
        if (singleByteText(gamePage()) && /[^\x00-\x7f]/.test(text)) codePage.value = '';
      } catch (e) {
        if (!singleByteText(gamePage())) codePage.value = '1252';
        text = new TextDecoder(decoderLabels[gamePage()]).decode(bytes);
      }
    }
    setScript(text, name);
  }
  function setScript(text, name) {
    editor.value = text;
    scriptName = name;
    $('script-name').textContent = name;
    editor.scrollTop = 0;
    drawGutter();
    rehearse();
  }

  // ---- The editor's line numbers and the marks of the lines with remarks:
  // one text for the numbers, and a mark laid over each line that has one,
  // so that a long script costs one text node and a few marks.
  const lineHeight = 18;
  let lineMarks = new Map(); // line -> 'warned' | 'failed'
  let numbered = 0;
  function drawGutter() {
    const lines = editor.value.split('\n').length;
    if (lines !== numbered) {
      const numbers = [];
      for (let i = 1; i <= lines; ++i) numbers.push(i);
      $('gutter-numbers').textContent = numbers.join('\n');
      numbered = lines;
    }
    const marks = [];
    for (const [line, mark] of lineMarks) {
      if (line > lines) continue;
      const node = el('div', {className: `mark ${mark}`, textContent: String(line)});
      node.style.top = `${(line - 1) * lineHeight}px`;
      node.dataset.line = String(line);
      marks.push(node);
    }
    $('gutter-marks').replaceChildren(...marks);
    gutter.scrollTop = editor.scrollTop;
  }
  editor.addEventListener('scroll', () => {
    gutter.scrollTop = editor.scrollTop;
  });
  function goToLine(line) {
    const lines = editor.value.split('\n');
    let start = 0;
    for (let i = 0; i < line - 1 && i < lines.length; ++i) start += lines[i].length + 1;
    const end = start + (lines[line - 1] ?? '').length;
    editor.focus();
    editor.setSelectionRange(start, end);
    editor.scrollTop = Math.max(0, (line - 4) * lineHeight);
  }

  // ---- Results.
  const el = (tag, props = {}, ...children) => {
    const node = document.createElement(tag);
    Object.assign(node, props);
    for (const child of children) node.append(child);
    return node;
  };
  const lineLink = (line) => {
    const button = el('button', {type: 'button', className: 'line-link', textContent: String(line)});
    button.setAttribute('aria-label', `go to line ${line}`);
    button.addEventListener('click', () => goToLine(line));
    return button;
  };
  // Each remark with its id, as the transcript shows it; a crash is one.
  const hasRemark = (step, kind) => (step.remarks ?? []).some((remark) => remark.kind === kind);
  function remarks(step) {
    const out = [];
    for (const remark of step.remarks ?? []) {
      const span = el('span', {className: `remark ${remark.kind}`, textContent: remark.message});
      span.title = remark.id;
      out.push(span);
    }
    if (step.stopped) out.push(el('span', {className: 'remark stopped', textContent: `stopped: ${step.stopped}`}));
    return out;
  }
  const quoted = (text) => `"${text}"`;
  function lineText(line) {
    return `${line.code} ${quoted(line.text)} ${line.parameters.join(' ')}`.trim();
  }
  function describe(step) {
    switch (step.kind) {
      case 'title': return 'the title screen';
      case 'comment':
        return `${step.command}${step.numbers.length ? ': ' + step.numbers.join(', ') : ''}` +
          (step.takesText !== undefined ? ` (takes the text ${quoted(step.takesText)})` : '') +
          ` -> ${step.returned}`;
      case 'event': {
        const same = lineText(step.before) === lineText(step.after);
        const calls = step.calls.length ? `; calls ${step.calls.map((c) => c.routine).join(', ')}` : '';
        return `${same ? 'unchanged' : 'now ' + lineText(step.after)}${calls}`;
      }
      case 'exit': return 'the game shuts down';
      case 'folder': return step.present ? 'the record folder is there' : 'the record folder is removed';
      case 'expect line': return step.met ? 'met' : `not met: came ${lineText(step.after)}`;
      case 'expect record': return step.record === null ? 'expects no record file' : 'expects the record file below';
      default: return '';
    }
  }
  // The state in its parts (the JSON's stateFields), as the table shows them.
  function stateParts(fields) {
    const yes = (flag) => (flag ? 'yes' : '');
    return {
      text: fields.text === null ? '' : `"${fields.text}"`,
      values: fields.values.map(([index, value]) => `[${index}]=${value}`).join(' '),
      armed: yes(fields.armed),
      recording: yes(fields.recording),
      index: String(fields.index),
    };
  }
  // An escaped text in its escapes, so that a change is found escape by escape.
  const tokens = (text) => text.match(/\\x[0-9A-Fa-f]{2}|\\.|[^\\]/gsu) ?? [];
  function marked(before, after) {
    if (before === after) return [document.createTextNode(after)];
    const a = tokens(before);
    const b = tokens(after);
    let head = 0;
    while (head < a.length && head < b.length && a[head] === b[head]) ++head;
    let tail = 0;
    while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) ++tail;
    const mark = el('mark', {textContent: b.slice(head, b.length - tail).join('')});
    mark.title = 'changed';
    return [b.slice(0, head).join(''), mark, b.slice(b.length - tail).join('')];
  }
  function eventRows(step) {
    const rows = [];
    for (const which of ['before', 'after']) {
      const line = step[which];
      const other = step[which === 'before' ? 'after' : 'before'];
      const cells = [];
      const code = el('td');
      if (which === 'after' && line.code !== other.code) code.append(el('mark', {textContent: String(line.code)}));
      else code.textContent = String(line.code);
      const text = el('td');
      text.append(el('code', {}, '"', ...(which === 'after' ? marked(other.text, line.text) : [line.text]), '"'));
      const numbers = el('td');
      line.parameters.forEach((value, i) => {
        if (i > 0) numbers.append(' ');
        if (which === 'after' && other.parameters[i] !== value) {
          const m = el('mark', {textContent: String(value)});
          m.title = `parameter ${i + 1} changed`;
          numbers.append(m);
        } else {
          numbers.append(String(value));
        }
      });
      if (which === 'after' && line.parameters.length !== other.parameters.length) {
        numbers.append(el('span', {className: 'remark note', textContent: 'the number of parameters changed'}));
      }
      cells.push(which === 'before' ? el('td', {rowSpan: 2}, lineLink(step.line)) : null,
        el('th', {scope: 'row', textContent: which}), code, text, numbers);
      rows.push(el('tr', {className: which}, ...cells.filter((c) => c !== null)));
    }
    return rows;
  }
  // The record file's lines, in the transcript's escapes: a line ends at an
  // escaped CR LF, and a double quote is itself.
  function recordLines(escaped) {
    const lines = [];
    let line = '';
    const t = tokens(escaped);
    for (let i = 0; i < t.length; ++i) {
      if (t[i] === '\\r' && t[i + 1] === '\\n') {
        lines.push(line);
        line = '';
        ++i;
      } else {
        line += t[i] === '\\"' ? '"' : t[i];
      }
    }
    if (line !== '') lines.push(line);
    return lines;
  }

  // Problems the script has before it runs: NAME:LINE: message on the error output.
  function problemLines(errors) {
    const out = [];
    const prefix = `${runName}:`;
    for (const text of errors.split('\n')) {
      if (!text.startsWith(prefix)) continue;
      const m = /^(\d+): (.*)$/.exec(text.slice(prefix.length));
      if (m) out.push({line: Number(m[1]), message: m[2]});
    }
    return out;
  }

  // A long script's tables show their first rows and every row with a
  // remark; the rest come on request, since a browser lays out tens of
  // thousands of rows slowly.
  const shownRows = 500;
  let showAll = false;
  let shown = null; // the last result and steps, to show again in full

  const runName = 'script.events';
  function show(result, steps) {
    shown = {result, steps};
    let rows = 0;
    let folded = 0;
    const fold = (row, remarked) => {
      if (showAll || remarked || rows < shownRows) return false;
      ++folded;
      return true;
    };
    const summary = $('summary');
    const problems = $('problems');
    const stepsBody = $('steps').tBodies[0];
    const stateBody = $('state').tBodies[0];
    const eventsBody = $('events').tBodies[0];
    problems.replaceChildren();
    stepsBody.replaceChildren();
    stateBody.replaceChildren();
    eventsBody.replaceChildren();
    lineMarks = new Map();

    for (const problem of problemLines(result.errors)) {
      lineMarks.set(problem.line, 'failed');
      problems.append(el('p', {className: 'problem'}, 'line ', lineLink(problem.line), `: ${problem.message}`));
    }
    let end = null;
    let recordText = null;
    for (const step of steps) {
      if (step.kind === 'end') end = step;
      if (step.kind === 'record file') recordText = step.bytes;
      if (step.kind === 'record checked') {
        const row = stepsBody.querySelector(`tr[data-line="${step.of}"]`);
        if (row) {
          row.cells[2].firstChild.textContent = step.met ? 'the record file below: met'
            : 'the record file below: not met (the transcript names the first line that differs)';
          if (!step.met) {
            row.className = 'failed';
            lineMarks.set(step.of, 'failed');
          }
        }
        continue;
      }
      if (step.line === undefined) {
        const loose = remarks(step);
        if (loose.length) problems.append(el('p', {className: 'problem'}, ...loose));
        continue;
      }
      const hasWarnings = hasRemark(step, 'warning');
      const failed = hasRemark(step, 'breach') || step.stopped || step.crash || step.met === false;
      if (failed) lineMarks.set(step.line, 'failed');
      else if (hasWarnings && !lineMarks.has(step.line)) lineMarks.set(step.line, 'warned');
      const remarked = failed || hasWarnings || hasRemark(step, 'note');
      if (fold(step, remarked)) continue;
      ++rows;
      const row = el('tr', {className: failed ? 'failed' : hasWarnings ? 'warned' : ''},
        el('td', {}, lineLink(step.line)), el('td', {textContent: step.kind}),
        el('td', {}, document.createTextNode(describe(step)), ...remarks(step)));
      row.dataset.line = String(step.line);
      stepsBody.append(row);
      if (step.stateFields !== undefined) {
        const s = stateParts(step.stateFields);
        stateBody.append(el('tr', {}, el('td', {}, lineLink(step.line)), el('td', {textContent: step.kind}),
          el('td', {}, el('code', {textContent: s.text})), el('td', {}, el('code', {textContent: s.values})),
          el('td', {textContent: s.armed}), el('td', {textContent: s.recording}), el('td', {textContent: s.index})));
      }
      if (step.kind === 'event') eventsBody.append(...eventRows(step));
    }
    drawGutter();
    const more = $('more-steps');
    more.hidden = folded === 0;
    more.textContent = `Show all ${rows + folded} steps (${folded} more)`;

    const warnings = end ? end.counts.warnings : 0;
    const status = result.status;
    // Refused scripts give JSON objects too: a run is one that loaded the plug-in.
    const ran = steps.some((step) => step.kind === 'plug-in loaded');
    summary.className = `summary ${status !== 0 ? 'failed' : warnings > 0 ? 'warned' : 'ok'}`;
    const words = [];
    if (!ran) words.push('The script was not run: fix the lines named below.');
    else words.push(`${rows + folded} step(s) rehearsed`);
    if (end) {
      if (warnings) words.push(`${warnings} warning(s)`);
      if (end.counts.unmet) words.push(`${end.counts.unmet} expectation(s) not met`);
      if (end.counts.breaches) words.push(`${end.counts.breaches} breach(es) of the game's rules`);
    }
    words.push(`exit status ${status}`);
    summary.textContent = words.join('; ') + '.';
    summary.dataset.status = String(status);

    record = result.record;
    $('record').textContent = recordText === null ? '' : recordLines(recordText).map((l) => `| ${l}`.trimEnd()).join('\n');
    $('record-note').textContent = record === null ? 'The plug-in wrote no record file.'
      : `DynPlugins\\QuillmarkRecord.txt, ${record.length} bytes, as the game would write it:`;
    $('download-record').disabled = record === null;
  }

  // The transcript as quillmark-host prints it, made when its pane is open.
  let lastRun = null;
  let transcriptOf = null;
  async function showTranscript() {
    if (!$('transcript-pane').open || lastRun === null || transcriptOf === lastRun) return;
    const run = lastRun;
    const text = await window.quillmark.rehearse(run.bytes, run.options);
    if (run !== lastRun) return;
    transcriptOf = run;
    $('transcript').textContent = text.transcript + text.errors;
  }
  $('transcript-pane').addEventListener('toggle', showTranscript);

  // ---- Running: the latest edit wins; a run is never started while one runs.
  let generation = 0;
  let running = false;
  let again = false;
  async function rehearse() {
    ++generation;
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      do {
        again = false;
        const mine = generation;
        const options = {encoding: gamePage() ?? undefined, name: runName};
        const bytes = scriptBytes();
        // The steps as JSON Lines; the text transcript only when it is looked at.
        const result = await window.quillmark.rehearse(bytes, {...options, format: 'json'});
        const steps = result.transcript.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
        if (mine === generation) {
          lastRun = {bytes, options};
          show(result, steps);
          await showTranscript();
        }
      } while (again);
    } catch (e) {
      $('summary').className = 'summary failed';
      $('summary').textContent = `The rehearsal failed: ${e.message ?? e}`;
    } finally {
      running = false;
    }
  }
  window.quillmarkPage = {rehearse, idle: () => !running};

  let timer = null;
  editor.addEventListener('input', () => {
    drawGutter();
    if (!$('as-you-type').checked) return;
    clearTimeout(timer);
    timer = setTimeout(rehearse, 300);
  });
  editor.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      rehearse();
    }
  });
  $('run').addEventListener('click', rehearse);
  $('more-steps').addEventListener('click', () => {
    showAll = true;
    if (shown) show(shown.result, shown.steps);
  });
  codePage.addEventListener('change', rehearse);

  // ---- Files in and out.
  const readBytes = async (file) => new Uint8Array(await file.arrayBuffer());
  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const a = el('a', {href: url, download: name});
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }
  $('save-script').addEventListener('click', () => download(scriptBytes(), scriptName));
  $('download-record').addEventListener('click', () => {
    if (record !== null) download(record, 'QuillmarkRecord.txt');
  });
  async function fromRecord(bytes, name) {
    const made = await window.quillmark.scriptFromRecord(bytes, {name});
    if (made.status !== 0) {
      $('summary').className = 'summary failed';
      $('summary').textContent = `${name} could not be read as a record file: ${made.errors.trim()}`;
      return;
    }
    form = 'plain';
    setScript(made.script, name.replace(/\.[^.]*$/, '') + '.events');
  }
  const looksLikeRecord = (bytes) =>
    new TextDecoder().decode(bytes.subarray(0, 32)).startsWith('EventCommand type:');
  $('open-script').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (file) openScript(await readBytes(file), file.name);
    e.target.value = '';
  });
  $('open-record').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (file) await fromRecord(await readBytes(file), file.name);
    e.target.value = '';
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const file = e.dataTransfer.files[0];
    if (!file) return;
    const bytes = await readBytes(file);
    if (looksLikeRecord(bytes)) await fromRecord(bytes, file.name);
    else openScript(bytes, file.name);
  });

  // ---- The kit's examples.
  const select = $('example');
  for (const name of Object.keys(examples)) select.append(el('option', {value: name, textContent: name}));
  $('load-example').addEventListener('click', () => {
    form = 'plain';
    setScript(examples[select.value], select.value);
  });

  const first = Object.keys(examples)[0];
  window.quillmark.ready.then(() => setScript(examples[first], first));
})();
