// Rehearse.html's behaviour: the editor, opening and saving scripts, the
// examples, the script kept in the browser and in links, and the results of
// window.quillmark (the browser build) shown as the author types. Everything
// the page shows about a step comes from the harness's own output: the JSON
// objects for the tables, the transcript as printed, the error output as
// written; the page decides nothing the command decides.
(() => {
  performance.mark('quillmark: page script');
  const $ = (id) => document.getElementById(id);
  const codePage = $('code-page');
  // The game's code pages to choose from: the harness's table, the
  // single-byte ones first.
  for (const page of [...window.quillmark.codePages].sort((a, b) => a.doubleByte - b.doubleByte || a.number - b.number)) {
    const option = document.createElement('option');
    option.value = String(page.number);
    option.textContent = `${page.number} (${page.language})`;
    codePage.append(option);
  }
  const examples = JSON.parse($('examples').textContent);

  // The editor lays out the lines in view only, so that a long script is
  // edited as a short one is. Its words are the program's tables'; the
  // marks in its gutter are the last results'.
  const editor = window.quillmarkEditor({
    parent: $('editor'),
    words: JSON.parse($('editor-words').textContent),
    attributes: {id: 'script', 'aria-labelledby': 'editor-title', 'aria-describedby': 'completion-hint'},
    onEdit: edited,
    onCaret: () => tellCaretLine(),
    onRun: () => rehearse(),
  });

  // How the script's file is stored; kept when it is saved again. The code
  // page a file is in and the game's are two facts: the file's bytes go to
  // the command, which reads them by the game's code page, as it reads the
  // file.
  let form = 'plain'; // 'plain' (UTF-8), 'utf8-bom', 'utf16le', 'utf16be', 'code-page'
  let filePage = null; // with form 'code-page': the code page the file is in
  let scriptName = 'untitled.events';
  let record = null; // the last run's record file bytes
  // The text as it was last opened, loaded or saved: anything else is the
  // author's unsaved work, which the page asks before replacing.
  let keptText = '';

  // The page's rehearsals run in a Worker of their own, the same program
  // as window.quillmark, so that typing never waits for a run; the Worker is
  // given the page's compiled program rather than compiling it again. Until
  // it is ready, and where the browser gives none or it fails, they run in
  // the page itself. The first runs in the page: the Worker is started once
  // that run is over, as making it takes the page tens of milliseconds that
  // the first result would wait for.
  const runner = (() => {
    let worker = null;
    let ready = false;
    const waiting = new Map();
    let next = 0;
    function startWorker() {
      try {
        const code = `let giveModule;
self.quillmarkCompiledModule = new Promise((resolve) => {
  giveModule = resolve;
});
${$('quillmark-program').textContent}
self.onmessage = async ({data: {id, method, args, module}}) => {
  if (module !== undefined) return giveModule(module);
  try {
    const result = await self.quillmark[method](...args);
    // The steps go as their JSON text, which is copied whole, where objects
    // would be copied one by one.
    if (Array.isArray(result.steps)) result.steps = null;
    self.postMessage({id, result});
  } catch (e) {
    self.postMessage({id, error: {name: e.name, message: e.message}});
  }
};
self.quillmark.ready.then(() => self.postMessage({ready: true}));`;
        worker = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
        window.quillmark.module.then((module) => worker?.postMessage({module}));
      } catch (e) {
        worker = null;
        return;
      }
      worker.onmessage = ({data}) => {
        if (data.ready) {
          ready = true;
          return undefined;
        }
        const call = waiting.get(data.id);
        waiting.delete(data.id);
        if (data.error === undefined) return call.resolve(data.result);
        const error = new Error(data.error.message);
        error.name = data.error.name;
        return call.reject(error);
      };
      worker.onerror = (e) => {
        e.preventDefault();
        worker = null;
        for (const call of waiting.values()) call.reject(new Error(`the rehearsal stopped: ${e.message}`));
        waiting.clear();
      };
    }
    let first = true;
    const call = (method, ...args) => {
      if (worker === null || !ready) {
        const run = window.quillmark[method](...args);
        if (first) {
          first = false;
          run.catch(() => {}).then(() => setTimeout(startWorker));
        }
        return run;
      }
      return new Promise((resolve, reject) => {
        const id = next++;
        waiting.set(id, {resolve, reject});
        worker.postMessage({id, method, args});
      });
    };
    return {
      rehearse: (script, options) => call('rehearse', script, options),
      scriptFromRecord: (record, options) => call('scriptFromRecord', record, options),
    };
  })();

  const el = (tag, props = {}, ...children) => {
    const node = document.createElement(tag);
    Object.assign(node, props);
    for (const child of children) node.append(child);
    return node;
  };

  // ---- Code pages: the browser's decoders, for reading a file, and their
  // inverse, for saving one in the code page it was opened in. The game's
  // bytes are the command's to make: the rehearsal gets the file's bytes.
  const decoderLabels = window.quillmark.decoderLabels;
  const doubleByte = window.quillmark.codePages.filter((page) => page.doubleByte).map((page) => page.number);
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
    if (doubleByte.includes(page)) {
      for (let lead = 0x81; lead <= 0xfe; ++lead) {
        for (let trail = 0x40; trail <= 0xfe; ++trail) learn(Uint8Array.of(lead, trail));
      }
    }
    encoders.set(page, table);
    return table;
  }
  // The text in the code page; null when it has a character the page lacks.
  function encodeInCodePage(text, page) {
    const table = encoderFor(page);
    const out = [];
    for (const ch of text) {
      const code = ch.codePointAt(0);
      if (code < 0x80) out.push(code);
      else if (table.has(ch)) out.push(...table.get(ch));
      else return null;
    }
    return Uint8Array.from(out);
  }
  const gamePage = () => (codePage.value === '' ? null : Number(codePage.value));
  const inCodePage = (page) => page !== null && page !== 65001;
  const pageName = (page) => codePage.querySelector(`option[value="${page}"]`)?.textContent ?? String(page);

  // A file that is not UTF-8 and that no chosen code page reads: the code
  // page its bytes are most likely in. A double-byte code page is taken only
  // when every byte decodes and its characters are ones its language uses
  // (kana for 932, hangul for 949, ideographs for all four), so that a
  // Western file, whose accented letters are no double-byte characters,
  // falls to 1252.
  const typical = {
    932: /[\u3000-\u30ff\u4e00-\u9fff\uff01-\uff9f]/u,
    936: /[\u3000-\u303f\u4e00-\u9fff\uff01-\uff5e]/u,
    949: /[\u3000-\u303f\uac00-\ud7af\u3130-\u318f\u4e00-\u9fff\uff01-\uff5e]/u,
    950: /[\u3000-\u303f\u4e00-\u9fff\uff01-\uff5e]/u,
  };
  const signature = {932: /[\u3040-\u30ff\uff66-\uff9f]/gu, 949: /[\uac00-\ud7af]/gu};
  function recogniseCodePage(bytes) {
    let best = null;
    for (const page of doubleByte) {
      let text;
      try {
        text = new TextDecoder(decoderLabels[page], {fatal: true}).decode(bytes);
      } catch (e) {
        continue;
      }
      const wide = [...text].filter((ch) => ch.codePointAt(0) >= 0x80);
      const fitting = wide.filter((ch) => typical[page].test(ch)).length;
      if (wide.length === 0 || fitting < 0.9 * wide.length) continue;
      const score = fitting + 4 * (text.match(signature[page] ?? /$^/gu)?.length ?? 0) - 2 * (wide.length - fitting);
      if (best === null || score > best.score) best = {page, score};
    }
    return best === null ? 1252 : best.page;
  }

  // ---- The script's bytes, as its file holds them: the rehearsal gets
  // these, and the command reads them as it reads the file.
  function utf16(text, littleEndian) {
    const out = new Uint8Array(2 + 2 * text.length);
    const view = new DataView(out.buffer);
    view.setUint16(0, 0xfeff, littleEndian);
    for (let i = 0; i < text.length; ++i) view.setUint16(2 + 2 * i, text.charCodeAt(i), littleEndian);
    return out;
  }
  function scriptBytes() {
    const text = editor.text();
    const note = $('encoding-note');
    note.textContent = '';
    if (opened !== null && text === opened.text) return opened.bytes;
    if (form === 'utf16le') return utf16(text, true);
    if (form === 'utf16be') return utf16(text, false);
    if (form === 'code-page') {
      const bytes = encodeInCodePage(text, filePage);
      if (bytes !== null) return bytes;
      note.textContent = `The script has characters that code page ${filePage} lacks, so it is saved as UTF-8.`;
    }
    const body = new TextEncoder().encode(text);
    if (form !== 'utf8-bom') return body;
    const out = new Uint8Array(3 + body.length);
    out.set([0xef, 0xbb, 0xbf]);
    out.set(body, 3);
    return out;
  }
  // Reads a file's bytes into the editor: UTF-16 by its byte order mark,
  // UTF-8 with or without one, else the game's code page when one is chosen
  // and reads it, else the code page the bytes are recognised as, which is
  // offered as the game's: the command passes the bytes of a file in no
  // code page named as they are, and so does the rehearsal until it is
  // chosen. The chosen code page is the game's: opening a file keeps it.
  function openScript(bytes, name) {
    const starts = (...prefix) => prefix.every((b, i) => bytes[i] === b);
    let text;
    let offer = null;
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
      try {
        text = new TextDecoder('utf-8', {fatal: true}).decode(bytes);
        form = 'plain';
      } catch (e) {
        form = 'code-page';
        filePage = gamePage();
        let readable = inCodePage(filePage);
        if (readable) {
          try {
            text = new TextDecoder(decoderLabels[filePage], {fatal: true}).decode(bytes);
          } catch (notThisPage) {
            readable = false;
          }
        }
        if (!readable) {
          filePage = recogniseCodePage(bytes);
          text = new TextDecoder(decoderLabels[filePage]).decode(bytes);
          if (encodeInCodePage(text, filePage) === null) {
            // Bytes no code page reads whole: kept as they are, in UTF-8.
            form = 'plain';
          }
          offer = filePage;
        }
      }
    }
    // The editor holds each line end as a line feed, as every text box does:
    // until the text is edited, the file's own bytes are run and saved, so
    // that a lone CR is refused here as the command refuses it.
    setScript(text, name, {text: text.replace(/\r\n?/g, '\n'), bytes});
    showOffer(offer, name);
    keep();
  }
  // The code page a file seems to be in, offered as the game's.
  let offering = null; // {page, name} while the offer is shown
  function showOffer(page, name) {
    const box = $('code-page-offer');
    box.hidden = page === null;
    offering = page === null ? null : {page, name};
    if (page === null) return;
    $('code-page-offer-text').textContent = `${name} is not UTF-8: the editor shows it as code page ` +
      `${pageName(page)}. The game gets its bytes as they are until you choose the game's code page.`;
    const button = $('code-page-offer-button');
    button.hidden = false;
    button.textContent = `Choose ${page} as the game's code page`;
    button.onclick = () => {
      codePage.value = String(page);
      box.hidden = true;
      keep();
      rehearse();
    };
  }
  // A run in the offered code page with none chosen (the script object's
  // codePage): the file declares it on its first line, so there is nothing to
  // choose, and the offer says so instead.
  function offerTaken(runPage) {
    if (offering === null || runPage !== offering.page || gamePage() !== null) return;
    $('code-page-offer-text').textContent = `${offering.name} declares code page ` +
      `${pageName(offering.page)} on its first line: the editor shows it, and the game gets its text, in that code page.`;
    $('code-page-offer-button').hidden = true;
  }
  // A file as it was opened: {text: as the editor holds it, bytes}.
  let opened = null;
  function setScript(text, name, file = null) {
    opened = file;
    showOffer(null);
    editor.load(text);
    keptText = text;
    scriptName = name;
    $('script-name').textContent = name;
    tellCaretLine();
    rehearse();
  }
  const unsaved = (text = editor.text()) => text !== keptText && text !== '';
  function mayReplace() {
    return !unsaved() || window.confirm('Replace the script in the editor? Your changes to it are not saved.');
  }

  // The line the caret is on, and its remarks, told beside the editor: the
  // gutter's marks by keyboard.
  function tellCaretLine() {
    const line = editor.caretLine();
    const mark = editor.lineMark(line);
    const said = mark === null ? '' : `Line ${line}: ${mark.remarks.join(' ')}`;
    const remark = $('line-remark');
    if (remark.textContent !== said) remark.textContent = said;
  }

  // ---- Results.
  // A table's line links are one tab stop: the arrow keys move between them
  // (a roving tab index), so that a long script's rows do not stand between
  // the author and what follows them.
  function rovingLinks(table) {
    table.addEventListener('keydown', (e) => {
      if (!['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(e.key) || !e.target.classList.contains('line-link')) return;
      const links = [...table.querySelectorAll('.line-link')];
      const at = links.indexOf(e.target);
      const to = {ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: links.length - 1}[e.key];
      if (to < 0 || to >= links.length) return;
      e.preventDefault();
      e.target.tabIndex = -1;
      links[to].tabIndex = 0;
      links[to].focus();
    });
  }
  for (const id of ['problems', 'steps', 'state', 'events']) rovingLinks($(id));
  const lineLink = (line) => {
    const button = el('button', {type: 'button', className: 'line-link', textContent: String(line), tabIndex: -1});
    button.setAttribute('aria-label', `go to line ${line}`);
    button.addEventListener('click', () => editor.goToLine(line));
    return button;
  };
  function firstLinkTabbable(table) {
    const link = table.querySelector('.line-link');
    if (link) link.tabIndex = 0;
  }
  // A remark is a text, or {id, kind, message} where the harness gives it
  // an id: then it links to the guide's entry for it.
  const remarkKinds = [['warnings', 'warning'], ['notes', 'note'], ['breaches', 'breach']];
  const remarkText = (remark) => (typeof remark === 'string' ? remark : remark.message);
  function remarkNode(remark, kind) {
    const node = el('span', {className: `remark ${kind}`, textContent: remarkText(remark)});
    if (typeof remark === 'object' && remark !== null && remark.id) {
      node.append(' ', el('a', {href: `Guide.html#${encodeURIComponent(remark.id)}`, textContent: `(${remark.id})`,
        target: '_blank', rel: 'noopener', tabIndex: -1}));
    }
    return node;
  }
  function remarks(step) {
    const out = [];
    for (const [field, kind] of remarkKinds) {
      for (const remark of step[field] ?? []) out.push(remarkNode(remark, kind));
    }
    if (step.stopped) out.push(el('span', {className: 'remark stopped', textContent: `stopped: ${step.stopped}`}));
    if (step.crash) out.push(el('span', {className: 'remark breach', textContent: `the plug-in crashed in ${step.crash}`}));
    return out;
  }
  const remarkTexts = (step) => remarkKinds.flatMap(([field, kind]) =>
    (step[field] ?? []).map((remark) => `${kind}: ${remarkText(remark)}`));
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
      case 'expect line':
        return step.met ? 'met'
          : `not met: came ${lineText(step.after)}; first difference: ${step.difference}`;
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
  // The record file's first lines (up to limit), in the transcript's
  // escapes: a line ends at an escaped CR LF, and a double quote is itself.
  // Read no further than they go, since a long script's record runs to
  // megabytes; more tells whether the record goes on after them.
  function recordLines(escaped, limit) {
    const lines = [];
    let line = '';
    const token = /\\x[0-9A-Fa-f]{2}|\\.|[^\\]/gsu;
    let m = null;
    while (lines.length < limit && (m = token.exec(escaped)) !== null) {
      const t = m[0];
      if (t === '\\r' && escaped.startsWith('\\n', token.lastIndex)) {
        lines.push(line);
        line = '';
        token.lastIndex += 2;
      } else {
        line += t === '\\"' ? '"' : t;
      }
    }
    if (line !== '' && lines.length < limit) lines.push(line);
    return {lines, more: m !== null && token.lastIndex < escaped.length};
  }

  // Problems the script has before it runs: NAME:LINE: message on the error output.
  function problemLines(errors, runName) {
    const out = [];
    const prefix = `${runName}:`;
    for (const text of errors.split('\n')) {
      if (!text.startsWith(prefix)) continue;
      const m = /^(\d+): (.*)$/.exec(text.slice(prefix.length));
      if (m) out.push({line: Number(m[1]), message: m[2]});
    }
    return out;
  }
  // What the error output says besides the lines it names.
  const otherErrors = (errors, runName) =>
    errors.split('\n').filter((text) => text !== '' && !text.startsWith(`${runName}:`) &&
      !/^quillmark-host: (nothing was run|\d+ warning)/.test(text));

  // The line an end-of-script remark is about: the step at which the state
  // it names began (the overwrite armed, the text or the values collected,
  // recording started), read from the steps' stateFields, so that the
  // remark is marked where the author can act on it.
  function startLines(steps) {
    const began = {armed: null, text: null, values: null, recording: null};
    let was = {armed: false, text: false, values: false, recording: false};
    for (const step of steps) {
      const fields = step.stateFields;
      if (fields === undefined) continue;
      const now = {armed: fields.armed, text: fields.text !== null, values: fields.values.length > 0,
        recording: fields.recording};
      for (const part of Object.keys(now)) if (now[part] && !was[part]) began[part] = step.line;
      was = now;
    }
    return began;
  }
  function endRemarkLine(text, began) {
    if (/^the overwrite is still armed/.test(text)) return began.armed;
    if (/^the text /.test(text)) return began.text;
    if (/queued value/.test(text)) return began.values;
    if (/^recording /.test(text)) return began.recording;
    return null;
  }

  // A long script's tables show their first rows and the first rows with a
  // remark; the rest come on request, since a browser lays out tens of
  // thousands of rows slowly. Every line's mark is kept for the gutter.
  const shownRows = 200;
  // The record file is shown to this many lines: laying out megabytes of it
  // would hold the page for seconds; the whole is downloaded.
  const shownRecordLines = 2000;
  let showAll = false;
  let shown = null; // the last result and steps, to show again in full

  // The run is named as the script's file is, so that its messages are the
  // command's for that file.
  function show(result, steps, runName) {
    shown = {result, steps, runName};
    let rows = 0;
    let folded = 0;
    let stepCount = 0;
    const summary = $('summary');
    const problems = $('problems');
    const stepsBody = $('steps').tBodies[0];
    const stateBody = $('state').tBodies[0];
    const eventsBody = $('events').tBodies[0];
    problems.replaceChildren();
    stepsBody.replaceChildren();
    stateBody.replaceChildren();
    eventsBody.replaceChildren();
    const lineMarks = new Map(); // line -> {mark: 'warned' | 'failed', remarks: [text]}
    const markLine = (line, mark, texts) => {
      const old = lineMarks.get(line);
      if (old === undefined) lineMarks.set(line, {mark, remarks: [...texts]});
      else {
        if (mark === 'failed') old.mark = 'failed';
        old.remarks.push(...texts);
      }
    };

    for (const problem of problemLines(result.errors, runName)) {
      markLine(problem.line, 'failed', [problem.message]);
      problems.append(el('p', {className: 'problem'}, 'line ', lineLink(problem.line), `: ${problem.message}`));
    }
    for (const text of otherErrors(result.errors, runName)) problems.append(el('p', {className: 'problem', textContent: text}));
    let end = null;
    let recordText = null;
    const rowOf = new Map();
    for (const step of steps) {
      if (step.kind === 'script') offerTaken(step.codePage);
      if (step.kind === 'end') end = step;
      if (step.kind === 'record file') recordText = step.bytes;
      if (step.kind === 'record checked') {
        const row = rowOf.get(step.of);
        const said = step.met ? 'the record file below: met'
          : 'the record file below: not met (the transcript names the first line that differs)';
        if (row) row.cells[2].firstChild.textContent = said;
        if (!step.met) {
          if (row) row.className = 'failed';
          markLine(step.of, 'failed', [said]);
        }
        continue;
      }
      if (step.kind === 'end of script') {
        // Each remark at the line where what it names began.
        const began = startLines(steps);
        for (const [field, kind] of remarkKinds) {
          for (const remark of step[field] ?? []) {
            const line = endRemarkLine(remarkText(remark), began);
            if (line !== null) markLine(line, 'warned', [`at the end of the script: ${kind}: ${remarkText(remark)}`]);
            problems.append(el('p', {className: 'problem end-remark'}, 'at the end of the script',
              ...(line !== null ? [' (from line ', lineLink(line), ')'] : []), ': ', remarkNode(remark, kind)));
          }
        }
        continue;
      }
      if (step.line === undefined) {
        const loose = remarks(step);
        if (step.kind === 'crash') loose.push(el('span', {className: 'remark breach', textContent: `the plug-in crashed while ${step.while}`}));
        if (loose.length) problems.append(el('p', {className: 'problem'}, ...loose));
        continue;
      }
      ++stepCount;
      const hasWarnings = step.warnings.length > 0;
      const failed = step.breaches.length > 0 || step.stopped || step.crash || step.met === false;
      const remarked = failed || hasWarnings || step.notes.length > 0;
      if (failed || hasWarnings) {
        const texts = remarkTexts(step);
        if (step.met === false) texts.push(describe(step));
        if (step.stopped) texts.push(`stopped: ${step.stopped}`);
        if (step.crash) texts.push(`the plug-in crashed in ${step.crash}`);
        markLine(step.line, failed ? 'failed' : 'warned', texts);
      }
      if (!showAll && (rows >= (remarked ? 2 * shownRows : shownRows))) {
        ++folded;
        continue;
      }
      ++rows;
      const row = el('tr', {className: failed ? 'failed' : hasWarnings ? 'warned' : ''},
        el('td', {}, lineLink(step.line)), el('td', {textContent: step.kind}),
        el('td', {}, document.createTextNode(describe(step)), ...remarks(step)));
      row.dataset.line = String(step.line);
      rowOf.set(step.line, row);
      stepsBody.append(row);
      if (step.stateFields !== undefined) {
        const s = stateParts(step.stateFields);
        stateBody.append(el('tr', {}, el('td', {}, lineLink(step.line)), el('td', {textContent: step.kind}),
          el('td', {}, el('code', {textContent: s.text})), el('td', {}, el('code', {textContent: s.values})),
          el('td', {textContent: s.armed}), el('td', {textContent: s.recording}), el('td', {textContent: s.index})));
      }
      if (step.kind === 'event') eventsBody.append(...eventRows(step));
    }
    for (const id of ['problems', 'steps', 'state', 'events']) firstLinkTabbable($(id));
    editor.setMarks(lineMarks);
    tellCaretLine();
    const more = $('more-steps');
    more.hidden = folded === 0;
    more.textContent = `Show all ${stepCount} steps (${folded} more)`;

    const warnings = end ? end.counts.warnings : 0;
    const status = result.status;
    const ran = steps.some((step) => step.kind === 'plug-in loaded');
    summary.className = `summary ${status !== 0 ? 'failed' : warnings > 0 ? 'warned' : 'ok'}`;
    const words = [];
    if (!ran) words.push('The script was not run: fix the lines named below');
    else words.push(`${stepCount} step(s) rehearsed`);
    if (end) {
      if (warnings) words.push(`${warnings} warning(s)`);
      if (end.counts.unmet) words.push(`${end.counts.unmet} expectation(s) not met`);
      if (end.counts.breaches) words.push(`${end.counts.breaches} breach(es) of the game's rules`);
    }
    words.push(`exit status ${status}`);
    summary.textContent = words.join('; ') + '.';
    summary.dataset.status = String(status);

    record = result.record;
    const recorded = recordText === null ? {lines: [], more: false} : recordLines(recordText, shownRecordLines);
    $('record').textContent = recorded.lines.map((l) => `| ${l}`.trimEnd()).join('\n');
    $('record-note').textContent = record === null ? 'The plug-in wrote no record file.'
      : `DynPlugins\\QuillmarkRecord.txt, ${record.length} bytes, as the game would write it` +
        (recorded.more ? ` (its first ${shownRecordLines} lines: download it for the rest):` : ':');
    $('download-record').disabled = record === null;
    timings.shownAt = performance.now();
  }
  function showFailure(e) {
    const summary = $('summary');
    summary.className = 'summary failed';
    summary.textContent = `The rehearsal could not be carried out: ${e.message ?? e}`;
    summary.dataset.status = 'failed';
  }

  // The transcript as quillmark-host prints it, made when its pane is open.
  let lastRun = null;
  let transcriptOf = null;
  let transcriptsMaking = 0;
  async function showTranscript() {
    if (!$('transcript-pane').open || lastRun === null || transcriptOf === lastRun) return;
    const run = lastRun;
    let text = run.text;
    try {
      ++transcriptsMaking;
      text ??= await runner.rehearse(run.bytes, {...run.options, steps: false});
    } catch (e) {
      if (run === lastRun) transcriptOf = run;
      $('transcript').textContent = `The transcript could not be made: ${e.message ?? e}`;
      return;
    } finally {
      --transcriptsMaking;
    }
    if (run !== lastRun) return;
    transcriptOf = run;
    $('transcript').textContent = text.transcript + text.errors;
  }
  $('transcript-pane').addEventListener('toggle', showTranscript);
  // The pane opens at once; its toggle event, which makes the transcript,
  // comes a task later.
  const transcriptOwed = () => $('transcript-pane').open && lastRun !== null && transcriptOf !== lastRun;

  // ---- Running: one run at a time, and after it the newest text only;
  // texts typed while it ran are skipped, never queued.
  let generation = 0;
  let running = false;
  async function rehearse() {
    ++generation;
    if (running) return;
    running = true;
    try {
      let mine;
      do {
        mine = generation;
        const options = {encoding: gamePage() ?? undefined, name: scriptName, strict: $('strict').checked,
          escapeNonAscii: $('escape-non-ascii').checked};
        const bytes = scriptBytes();
        // Text typed in the editor and saved as UTF-8 is UTF-8, whatever
        // else its bytes would read as.
        if (form === 'plain' && !(opened !== null && editor.text() === opened.text)) options.fileEncoding = 'utf-8';
        try {
          // The steps as JSON Lines; the text transcript, from the same run,
          // only while it is looked at.
          const withText = $('transcript-pane').open;
          const result = await runner.rehearse(bytes, withText ? {...options, steps: 'json'} : {...options, format: 'json'});
          markFirst('result received');
          result.steps = window.quillmark.steps(withText ? result.steps : result.transcript);
          markFirst('steps read');
          if (mine === generation) {
            lastRun = {bytes, options, text: withText ? result : null};
            const first = timings.shownAt === null;
            show(result, result.steps, options.name);
            if (first) {
              performance.mark('quillmark: results shown');
              requestAnimationFrame(() => setTimeout(() => performance.mark('quillmark: results drawn')));
            }
            await showTranscript();
          }
        } catch (e) {
          if (mine === generation) showFailure(e);
        }
      } while (mine !== generation);
    } finally {
      running = false;
    }
  }
  // idle: no rehearsal runs, no transcript is being made or owed to the
  // open pane, and none waits for the typing to pause;
  // timings: when the program was compiled and when results were last
  // shown (the benchmark's).
  const timings = {compiledAt: null, shownAt: null};
  // The stages of the first rehearsal, as marks in the browser's performance
  // timeline, for the benchmark.
  const markFirst = (name) => timings.shownAt === null && performance.mark(`quillmark: ${name}`);
  // text, paste(text) and selection: the editor's text, replaced as an
  // author's paste, and its selection, for the tests and the benchmark.
  window.quillmarkPage = {rehearse, idle: () => !running && timer === null && transcriptsMaking === 0 && !transcriptOwed(), timings,
    text: () => editor.text(), paste: (text) => editor.paste(text), selection: () => editor.selection()};

  // ---- The script kept: in the browser's storage on this computer, for a
  // reload, and in a link's fragment, which a browser never sends anywhere.
  const storageKey = 'quillmark.rehearse';
  let keepTimer = null;
  function keep() {
    clearTimeout(keepTimer);
    keepTimer = setTimeout(() => {
      const script = editor.text();
      const kept = {script, codePage: codePage.value, name: scriptName, form, filePage, unsaved: unsaved(script)};
      try {
        localStorage.setItem(storageKey, JSON.stringify(kept));
        $('kept-note').textContent = '';
      } catch (e) {
        $('kept-note').textContent = 'This script is too large for the browser to keep: save it to a file.';
      }
    }, 250);
  }
  function restore() {
    try {
      const kept = JSON.parse(localStorage.getItem(storageKey));
      if (kept === null || typeof kept.script !== 'string') return false;
      codePage.value = kept.codePage ?? '';
      form = kept.form ?? 'plain';
      filePage = kept.filePage ?? null;
      setScript(kept.script, kept.name ?? 'untitled.events');
      if (kept.unsaved) keptText = null;
      return true;
    } catch (e) {
      return false;
    }
  }
  const base64url = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  const fromBase64url = (text) =>
    Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
  // The link that opens the page with this script and code page.
  function shareLink() {
    const where = location.href.replace(/#.*$/, '');
    const page = codePage.value === '' ? '' : `&codepage=${codePage.value}`;
    return `${where}#script=${base64url(new TextEncoder().encode(editor.text()))}${page}`;
  }
  // A link's script, when the page was opened with one; the fragment is
  // then cleared, so that a reload gives the author's edits, not the link's.
  function fromLink() {
    const fields = new URLSearchParams(location.hash.slice(1));
    if (!fields.has('script')) return false;
    let text;
    try {
      text = new TextDecoder('utf-8', {fatal: true}).decode(fromBase64url(fields.get('script')));
    } catch (e) {
      $('encoding-note').textContent = 'The link holds no script this page can read: it may have been cut short.';
      return false;
    }
    if (!mayReplace()) return false;
    const page = fields.get('codepage') ?? '';
    codePage.value = codePage.querySelector(`option[value="${CSS.escape(page)}"]`) ? page : '';
    form = 'plain';
    setScript(text, 'shared.events');
    keptText = null;
    history.replaceState(null, '', location.href.replace(/#.*$/, ''));
    keep();
    return true;
  }
  window.addEventListener('hashchange', fromLink);
  $('share').addEventListener('click', async () => {
    const link = shareLink();
    const field = $('share-link');
    field.value = link;
    $('share-box').hidden = false;
    field.focus();
    field.select();
    try {
      await navigator.clipboard.writeText(link);
      $('share-note').textContent = 'Copied. The script is in the link itself: whoever opens it sees this script, and nothing is sent anywhere.';
    } catch (e) {
      $('share-note').textContent = 'Copy the link above (Ctrl+C). The script is in the link itself; nothing is sent anywhere.';
    }
  });

  // ---- Typing.
  let timer = null;
  function edited() {
    keep();
    if (!$('as-you-type').checked) return;
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      rehearse();
    }, 150);
  }
  $('run').addEventListener('click', rehearse);
  $('more-steps').addEventListener('click', () => {
    showAll = true;
    if (shown) show(shown.result, shown.steps, shown.runName);
  });
  codePage.addEventListener('change', () => {
    keep();
    rehearse();
  });
  $('strict').addEventListener('change', rehearse);
  $('escape-non-ascii').addEventListener('change', rehearse);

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
  $('save-script').addEventListener('click', () => {
    download(scriptBytes(), scriptName);
    keptText = editor.text();
    keep();
  });
  $('download-record').addEventListener('click', () => {
    if (record !== null) download(record, 'QuillmarkRecord.txt');
  });
  async function fromRecord(bytes, name) {
    let made;
    try {
      made = await runner.scriptFromRecord(bytes, {name, encoding: gamePage() ?? undefined});
    } catch (e) {
      showFailure(e);
      return;
    }
    if (made.status !== 0) {
      $('summary').className = 'summary failed';
      $('summary').textContent = `${name} could not be read as a record file: ${made.errors.trim()}`;
      return;
    }
    if (!mayReplace()) return;
    form = 'plain';
    setScript(made.script, name.replace(/\.[^.]*$/, '') + '.events');
    keep();
  }
  const looksLikeRecord = (bytes) =>
    new TextDecoder().decode(bytes.subarray(0, 32)).startsWith('EventCommand type:');
  async function open(file, asRecord) {
    const bytes = await readBytes(file);
    if (asRecord ?? looksLikeRecord(bytes)) await fromRecord(bytes, file.name);
    else if (mayReplace()) openScript(bytes, file.name);
  }
  $('open-script').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (file) await open(file, false);
    e.target.value = '';
  });
  $('open-record').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (file) await open(file, true);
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
    if (file) await open(file);
  });

  // ---- The kit's examples: an example edited is saved under a name of its
  // own, never over the kit's file.
  const select = $('example');
  for (const name of Object.keys(examples)) select.append(el('option', {value: name, textContent: name}));
  $('load-example').addEventListener('click', () => {
    if (mayReplace()) loadExample(select.value);
  });

  window.quillmark.shareLink = shareLink;
  const first = firstPlainExample();
  window.quillmark.ready.then(() => {
    timings.compiledAt = performance.now();
  });
  // The script is shown at once, and can be typed in while the program is
  // compiled; its rehearsal waits for that. The script kept from before
  // comes first, so that a link asks before it replaces unsaved work.
  const restored = restore();
  if (!fromLink() && !restored) loadExample(first);

  // ---- The kit's examples, each as its file's bytes: opened as a file an
  // author picks is, so that one saved in a code page is read as the
  // command reads it.
  function exampleBytes(name) {
    const binary = atob(examples[name]);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  function loadExample(name) {
    openScript(exampleBytes(name), `my-${name}`);
  }
  // The example shown to a new visitor: the first that needs no code page.
  function firstPlainExample() {
    const names = Object.keys(examples);
    const plain = names.find((name) => {
      try {
        new TextDecoder('utf-8', {fatal: true}).decode(exampleBytes(name));
        return true;
      } catch (e) {
        return false;
      }
    });
    return plain ?? names[0];
  }
})();
