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
  // the first result would wait for. A run in the Worker can be stopped: the
  // Worker is ended, not waited for, and a new one takes the next run.
  const runner = (() => {
    let worker = null;
    let ready = false;
    let workerUrl = null;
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
        workerUrl ??= URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
        worker = new Worker(workerUrl);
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
    // Ends the Worker's runs, each rejected as stopped; true when there were any.
    function stop() {
      if (worker === null || waiting.size === 0) return false;
      worker.terminate();
      for (const call of waiting.values()) {
        const error = new Error('the rehearsal was stopped');
        error.name = 'Stopped';
        call.reject(error);
      }
      waiting.clear();
      // Messages wait for the new Worker's program: it is ready for them.
      startWorker();
      return true;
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
      stop,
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
  // these, and the command reads them as it reads the file. A file is kept
  // as its lines' bytes: the lines the author has not changed are written
  // back as the file had them, line ends included, and the lines typed in
  // the file's encoding with the line end the file uses most. An edit then
  // changes the bytes of the lines edited only, and bytes the editor cannot
  // show are kept wherever they were not edited.
  function utf16(text, littleEndian) {
    const out = new Uint8Array(2 * text.length);
    const view = new DataView(out.buffer);
    for (let i = 0; i < text.length; ++i) view.setUint16(2 * i, text.charCodeAt(i), littleEndian);
    return out;
  }
  // The text in the file's form, without a byte order mark; null when the
  // file's code page lacks one of its characters.
  function encodeIn(text, fileForm, page) {
    if (fileForm === 'utf16le' || fileForm === 'utf16be') return utf16(text, fileForm === 'utf16le');
    // Bytes the editor showed as \ufffd, edited, cannot be written back.
    if (fileForm === 'code-page') return encodeInCodePage(text.replaceAll('\ufffd', '?'), page);
    return new TextEncoder().encode(text);
  }
  const byteOrderMark = {'utf8-bom': [0xef, 0xbb, 0xbf], utf16le: [0xff, 0xfe], utf16be: [0xfe, 0xff]};
  // A file: its bytes, its text as the editor holds it (each line end a line
  // feed), and where each line's bytes start and end.
  function fileOf(bytes, fileForm, page, text) {
    const wide = fileForm === 'utf16le' || fileForm === 'utf16be';
    const unit = wide ? 2 : 1;
    const at = !wide ? (i) => bytes[i] : fileForm === 'utf16le' ? (i) => bytes[i] | (bytes[i + 1] << 8)
      : (i) => (bytes[i] << 8) | bytes[i + 1];
    const starts = [];
    const ends = [];
    const counts = new Map();
    let start = (byteOrderMark[fileForm] ?? []).length;
    const limit = bytes.length - ((bytes.length - start) % unit);
    for (let i = start; i < limit; i += unit) {
      const c = at(i);
      if (c !== 10 && c !== 13) continue;
      starts.push(start);
      ends.push(i);
      const crlf = c === 13 && i + unit < limit && at(i + unit) === 10;
      const end = crlf ? '\r\n' : c === 13 ? '\r' : '\n';
      counts.set(end, (counts.get(end) ?? 0) + 1);
      if (crlf) i += unit;
      start = i + unit;
    }
    starts.push(start);
    ends.push(bytes.length);
    const lines = text.split('\n');
    // A decoder that read a line end where the bytes have none (or none where
    // they have one) leaves the lines unknown: the file is then written whole.
    const known = lines.length === starts.length;
    const lineEnd = [...counts].sort((a, b) => b[1] - a[1])[0]?.[0] ?? '\n';
    // The lines whose bytes the editor shows as something else.
    const unshown = new Set();
    if (known && text.includes('\ufffd')) {
      lines.forEach((line, i) => {
        if (!line.includes('\ufffd')) return;
        const again = encodeIn(line, fileForm, page);
        const own = bytes.subarray(starts[i], ends[i]);
        if (again === null || again.length !== own.length || again.some((b, k) => b !== own[k])) unshown.add(i);
      });
    }
    return {bytes, text, form: fileForm, page, lines, starts, ends, known, lineEnd, unshown};
  }
  // The file's bytes for the editor's text: {bytes} of the file's form, and
  // with them the lines whose unshown bytes an edit replaced (unshown, line
  // numbers); or {lacking: true} when the file's code page lacks a character.
  function fileBytes(file, text) {
    if (text === file.text) return {bytes: file.bytes, unshown: []};
    const was = file.lines;
    const now = text.split('\n');
    const end = file.lineEnd;
    const mark = byteOrderMark[file.form] ?? [];
    if (!file.known) {
      const body = encodeIn(text.replaceAll('\n', end), file.form, file.page);
      return body === null ? {lacking: true} : {bytes: Uint8Array.from([...mark, ...body]), unshown: []};
    }
    // The lines alike at the start (each the last of its text in both or in
    // neither, as the last has no line end) and at the end; those between
    // are the edit.
    const shortest = Math.min(was.length, now.length);
    let same = 0;
    while (same < shortest && was[same] === now[same] && (same === was.length - 1) === (same === now.length - 1)) ++same;
    let sameAtEnd = 0;
    while (sameAtEnd < shortest - same && was[was.length - 1 - sameAtEnd] === now[now.length - 1 - sameAtEnd]) ++sameAtEnd;
    // Lines typed over as many lines take their line ends; others take the
    // file's most used, and the last the line end of the last line replaced.
    const typed = now.slice(same, now.length - sameAtEnd);
    const replaced = was.length - sameAtEnd - same;
    const lineEndOf = (i) => file.bytes.subarray(file.ends[i], file.starts[i + 1] ?? file.bytes.length);
    const pieces = [];
    const endBytes = encodeIn(end, file.form, file.page);
    if (typed.length === replaced) {
      for (let k = 0; k < typed.length; ++k) pieces.push(encodeIn(typed[k], file.form, file.page), lineEndOf(same + k));
    } else if (typed.length > 0) {
      pieces.push(encodeIn(typed.join(end), file.form, file.page));
      if (sameAtEnd > 0) pieces.push(replaced > 0 ? lineEndOf(same + replaced - 1) : endBytes);
    }
    if (pieces.includes(null)) return {lacking: true};
    const middle = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
    pieces.reduce((at, piece) => (middle.set(piece, at), at + piece.length), 0);
    const head = file.bytes.subarray(0, file.starts[same] ?? file.bytes.length);
    const tail = sameAtEnd === 0 ? new Uint8Array(0) : file.bytes.subarray(file.starts[was.length - sameAtEnd]);
    const bytes = new Uint8Array(head.length + middle.length + tail.length);
    bytes.set(head);
    bytes.set(middle, head.length);
    bytes.set(tail, head.length + middle.length);
    const unshown = [...file.unshown].filter((i) => i >= same && i < was.length - sameAtEnd).map((i) => i + 1);
    return {bytes, unshown};
  }
  // The script's bytes as they are rehearsed: the file's, or in UTF-8 where
  // its code page lacks a character (which the note says). `typed`: the
  // bytes are text typed in the editor in UTF-8, which the command is told,
  // as what else they would read as is not what the author sees.
  function scriptBytes() {
    const text = editor.text();
    const made = fileBytes(opened, text);
    const note = $('encoding-note');
    note.textContent = made.lacking ? `The script has characters that code page ${opened.page} lacks: ` +
      'it is rehearsed as UTF-8, and saving asks before writing it so.' : '';
    const typed = text !== opened.text && (made.lacking || opened.form === 'plain');
    return {bytes: made.lacking ? new TextEncoder().encode(text.replaceAll('\n', opened.lineEnd)) : made.bytes, typed};
  }
  // The bytes to save, once the author has agreed to what they lose; null
  // when they have not.
  function bytesToSave() {
    const text = editor.text();
    const made = fileBytes(opened, text);
    if (made.lacking) {
      if (!window.confirm(`The script has characters that code page ${opened.page} lacks. ` +
        'Save it as UTF-8? In code page ' + `${opened.page} the file cannot hold them.`)) return null;
      const bytes = new TextEncoder().encode(text.replaceAll('\n', opened.lineEnd));
      opened = fileOf(bytes, 'plain', null, text);
      return bytes;
    }
    if (made.unshown.length > 0 && !window.confirm(`Line(s) ${made.unshown.join(', ')} had bytes that the editor ` +
      'cannot show, and you changed them: saving cannot write those bytes back. Save anyway?')) {
      return null;
    }
    opened = fileOf(made.bytes, opened.form, opened.page, text);
    return made.bytes;
  }
  // Reads a file's bytes into the editor: UTF-16 by its byte order mark,
  // UTF-8 with or without one, else the game's code page when one is chosen
  // and reads it, else the code page the bytes are recognised as, which is
  // offered as the game's: the command passes the bytes of a file in no
  // code page named as they are, and so does the rehearsal until it is
  // chosen. The chosen code page is the game's: opening a file keeps it.
  function openScript(bytes, name, edited = null) {
    const starts = (...prefix) => prefix.every((b, i) => bytes[i] === b);
    let text;
    let offer = null;
    let form;
    let filePage = null;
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
          // Bytes it does not read are shown as \ufffd, and kept.
          text = new TextDecoder(decoderLabels[filePage]).decode(bytes);
          offer = filePage;
        }
      }
    }
    // The editor holds each line end as a line feed, as every text box does;
    // the file's own line ends are kept (a lone CR too, which the command
    // refuses, and the rehearsal with it).
    const shown = text.replace(/\r\n?/g, '\n');
    setScript(edited ?? shown, name, fileOf(bytes, form, filePage, shown));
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
  // A script that comes as text: its file is that text in UTF-8.
  const utf8File = (text) => fileOf(new TextEncoder().encode(text), 'plain', null, text);
  // The file as it was opened or last saved (fileOf).
  let opened = utf8File('');
  function setScript(text, name, file = utf8File(text)) {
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
  // A table's links are one tab stop: the up and down arrows move from row
  // to row, the left and right arrows along a row's links (its line, then
  // its remarks' links to the guide): a roving tab index, so that a long
  // script's rows do not stand between the author and what follows them.
  const linkSelector = '.line-link, .guide-link';
  function rovingLinks(table) {
    table.addEventListener('keydown', (e) => {
      const keys = ['ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'Home', 'End'];
      if (!keys.includes(e.key) || !e.target.matches(linkSelector)) return;
      const rowOfLink = (link) => link.closest('tr, p');
      const rows = [...new Set([...table.querySelectorAll(linkSelector)].map(rowOfLink))];
      const links = (row) => (row === undefined ? [] : [...row.querySelectorAll(linkSelector)]);
      const row = rowOfLink(e.target);
      const at = rows.indexOf(row);
      const along = links(row).indexOf(e.target);
      const to = {ArrowDown: links(rows[at + 1])[0], ArrowUp: links(rows[at - 1])[0], ArrowRight: links(row)[along + 1],
        ArrowLeft: links(row)[along - 1], Home: links(rows[0])[0], End: links(rows.at(-1))[0]}[e.key];
      if (to === undefined) return;
      e.preventDefault();
      e.target.tabIndex = -1;
      to.tabIndex = 0;
      to.focus();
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
    const link = table.querySelector(linkSelector);
    if (link) link.tabIndex = 0;
  }
  // A text laid out is cut at this many characters, and a transcript shown
  // this many lines at a time: a line of megabytes, or hundreds of thousands
  // of lines, laid out whole would hold the page for seconds. The whole is
  // in the record file downloaded, and in the transcript's further pieces.
  const shownCharacters = 2000;
  const transcriptPiece = 2000;
  const clip = (text) => (text.length <= shownCharacters ? text
    : `${text.slice(0, shownCharacters)}… (${text.length - shownCharacters} more characters)`);
  // A remark is a text, or {id, kind, message} where the harness gives it
  // an id: then it links to the guide's entry for it, named for what it
  // opens (its text, the id, first, as it is read out).
  const remarkText = (remark) => (typeof remark === 'string' ? remark : remark.message);
  function remarkNode(remark, kind) {
    const node = el('span', {className: `remark ${kind}`, textContent: clip(remarkText(remark))});
    if (typeof remark === 'object' && remark !== null && remark.id) {
      const link = el('a', {href: `Guide.html#${encodeURIComponent(remark.id)}`, textContent: `(${remark.id})`,
        className: 'guide-link', target: '_blank', rel: 'noopener', tabIndex: -1});
      link.setAttribute('aria-label', `${remark.id}: the guide's entry for this ${kind}, in a new tab`);
      node.append(' ', link);
    }
    return node;
  }
  function remarks(step) {
    const out = [];
    for (const remark of step.remarks ?? []) out.push(remarkNode(remark, remark.kind));
    if (step.stopped) out.push(el('span', {className: 'remark stopped', textContent: `stopped: ${step.stopped}`}));
    if (step.crash) out.push(el('span', {className: 'remark breach', textContent: `the plug-in crashed in ${step.crash}`}));
    return out;
  }
  const remarkTexts = (step) => (step.remarks ?? []).map((remark) => `${remark.kind}: ${remarkText(remark)}`);
  const quoted = (text) => `"${text}"`;
  function lineText(line) {
    return `${line.code} ${quoted(clip(line.text))} ${line.parameters.join(' ')}`.trim();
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
      text: fields.text === null ? '' : `"${clip(fields.text)}"`,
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
      text.append(el('code', {}, '"', ...(which === 'after' ? marked(clip(other.text), clip(line.text)) : [clip(line.text)]), '"'));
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
  // By the remark's id: what it names, of the state's parts.
  const leftOver = {'overwrite-left-armed': 'armed', 'text-left-pending': 'text', 'text-never-armed': 'text',
    'values-left-pending': 'values', 'values-never-armed': 'values', 'recording-left-on': 'recording'};
  const endRemarkLine = (remark, began) => began[leftOver[remark.id]] ?? null;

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
      problems.append(el('p', {className: 'problem'}, 'line ', lineLink(problem.line), `: ${clip(problem.message)}`));
    }
    for (const text of otherErrors(result.errors, runName)) problems.append(el('p', {className: 'problem', textContent: clip(text)}));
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
        for (const remark of step.remarks ?? []) {
          const line = endRemarkLine(remark, began);
          if (line !== null) markLine(line, 'warned', [`at the end of the script: ${remark.kind}: ${remarkText(remark)}`]);
          problems.append(el('p', {className: 'problem end-remark'}, 'at the end of the script',
            ...(line !== null ? [' (from line ', lineLink(line), ')'] : []), ': ', remarkNode(remark, remark.kind)));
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
    $('record').textContent = recorded.lines.map((l) => clip(`| ${l}`.trimEnd())).join('\n');
    $('record-note').textContent = record === null ? 'The plug-in wrote no record file.'
      : `DynPlugins\\QuillmarkRecord.txt, ${record.length} bytes, as the game would write it` +
        (recorded.more ? ` (its first ${shownRecordLines} lines: download it for the rest):` : ':');
    $('download-record').disabled = record === null;
    timings.shownAt = performance.now();
  }
  function showFailure(e) {
    const summary = $('summary');
    summary.className = 'summary failed';
    const stopped = e.name === 'Stopped';
    summary.textContent = stopped ? 'The rehearsal was stopped: change the script or rehearse it again.'
      : `The rehearsal could not be carried out: ${e.message ?? e}`;
    summary.dataset.status = stopped ? 'stopped' : 'failed';
  }

  // The transcript shown a piece at a time, each further piece on request.
  let transcriptLines = [];
  let transcriptShown = 0;
  function showTranscriptPiece() {
    const piece = transcriptLines.slice(transcriptShown, transcriptShown + transcriptPiece);
    $('transcript').append((transcriptShown > 0 ? '\n' : '') + piece.map(clip).join('\n'));
    transcriptShown += piece.length;
    const left = transcriptLines.length - transcriptShown;
    const more = $('more-transcript');
    more.hidden = left === 0;
    more.textContent = `Show the next ${Math.min(left, transcriptPiece)} lines of the transcript (${left} more)`;
  }
  function showTranscriptText(text) {
    transcriptLines = text.split('\n');
    transcriptShown = 0;
    $('transcript').replaceChildren();
    showTranscriptPiece();
  }
  $('more-transcript').addEventListener('click', showTranscriptPiece);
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
      showTranscriptText(`The transcript could not be made: ${e.message ?? e}`);
      return;
    } finally {
      --transcriptsMaking;
    }
    if (run !== lastRun) return;
    transcriptOf = run;
    showTranscriptText(text.transcript + text.errors);
  }
  $('transcript-pane').addEventListener('toggle', showTranscript);
  // The pane opens at once; its toggle event, which makes the transcript,
  // comes a task later.
  const transcriptOwed = () => $('transcript-pane').open && lastRun !== null && transcriptOf !== lastRun;

  // ---- Running: one run at a time, and after it the newest text only;
  // texts typed while it ran are skipped, never queued, and the run they
  // made out of date is stopped, unless it began so lately that it is
  // sooner done than a new Worker is made.
  let generation = 0;
  let running = false;
  let runStarted = 0;
  async function rehearse() {
    ++generation;
    if (running) {
      if (performance.now() - runStarted > 50) runner.stop();
      return;
    }
    running = true;
    $('stop').disabled = false;
    try {
      let mine;
      do {
        mine = generation;
        const options = {encoding: gamePage() ?? undefined, name: scriptName, strict: $('strict').checked,
          escapeNonAscii: $('escape-non-ascii').checked};
        const {bytes, typed} = scriptBytes();
        if (typed) options.fileEncoding = 'utf-8';
        runStarted = performance.now();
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
      $('stop').disabled = true;
    }
  }
  // idle: the page has its first script, no file is being read, no
  // rehearsal runs, no transcript is being made or owed to the
  // open pane, and none waits for the typing to pause;
  // timings: when the program was compiled and when results were last
  // shown (the benchmark's).
  const timings = {compiledAt: null, shownAt: null};
  // The stages of the first rehearsal, as marks in the browser's performance
  // timeline, for the benchmark.
  const markFirst = (name) => timings.shownAt === null && performance.mark(`quillmark: ${name}`);
  // text, paste(text), selection and select(offset): the editor's text,
  // replaced as an author's paste, and its selection, for the tests and the
  // benchmark.
  window.quillmarkPage = {rehearse, idle: () => !starting && opening === 0 && !running && timer === null && transcriptsMaking === 0 && !transcriptOwed(), timings,
    text: () => editor.text(), paste: (text) => editor.paste(text), selection: () => editor.selection(),
    select: (offset) => editor.select(offset)};

  // ---- The script kept: in this tab's storage (each tab its own, so that
  // one tab never shows nor writes over another's work), for a reload, and
  // in a link's fragment, which a browser never sends anywhere. Both hold
  // the file's bytes, compressed by the browser's own CompressionStream.
  const base64url = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  const fromBase64url = (text) =>
    Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
  const through = async (bytes, stream) =>
    new Uint8Array(await new Response(new Response(bytes).body.pipeThrough(stream)).arrayBuffer());
  const pack = async (bytes) => base64url(await through(bytes, new CompressionStream('deflate-raw')));
  const unpack = (text) => through(fromBase64url(text), new DecompressionStream('deflate-raw'));

  const storageKey = 'quillmark.rehearse';
  let keepTimer = null;
  let packedFile = null; // {file, packed}: the file last packed, as packed
  function keep() {
    clearTimeout(keepTimer);
    keepTimer = setTimeout(async () => {
      keepTimer = null;
      const file = opened;
      const text = editor.text();
      if (packedFile?.file !== file) packedFile = {file, packed: await pack(file.bytes)};
      const kept = {file: packedFile.packed, name: scriptName, codePage: codePage.value, unsaved: unsaved(text),
        edited: text === file.text ? null : await pack(new TextEncoder().encode(text))};
      try {
        sessionStorage.setItem(storageKey, JSON.stringify(kept));
        $('kept-note').textContent = '';
      } catch (e) {
        $('kept-note').textContent = 'This script is too large for the browser to keep: save it to a file.';
      }
    }, 250);
  }
  async function restore() {
    try {
      const kept = JSON.parse(sessionStorage.getItem(storageKey));
      if (kept === null || typeof kept.file !== 'string') return false;
      const bytes = await unpack(kept.file);
      const edited = kept.edited ? new TextDecoder().decode(await unpack(kept.edited)) : null;
      codePage.value = kept.codePage ?? '';
      openScript(bytes, kept.name ?? 'untitled.events', edited);
      if (kept.unsaved) keptText = null;
      return true;
    } catch (e) {
      return false;
    }
  }
  // The link that opens the page with this script's bytes, its name and the
  // game's code page.
  async function shareLink() {
    const where = location.href.replace(/#.*$/, '');
    const fields = new URLSearchParams({name: scriptName});
    if (codePage.value !== '') fields.set('codepage', codePage.value);
    return `${where}#${fields}&file=${await pack(scriptBytes().bytes)}`;
  }
  // A link's script, when the page was opened with one; the fragment is
  // then cleared, so that a reload gives the author's edits, not the link's.
  async function fromLink() {
    const fields = new URLSearchParams(location.hash.slice(1));
    if (!fields.has('file')) return false;
    let bytes;
    try {
      bytes = await unpack(fields.get('file'));
    } catch (e) {
      $('encoding-note').textContent = 'The link holds no script this page can read: it may have been cut short.';
      return false;
    }
    if (!mayReplace()) return false;
    const page = fields.get('codepage') ?? '';
    codePage.value = codePage.querySelector(`option[value="${CSS.escape(page)}"]`) ? page : '';
    openScript(bytes, fields.get('name') || 'shared.events');
    keptText = null;
    history.replaceState(null, '', location.href.replace(/#.*$/, ''));
    keep();
    return true;
  }
  window.addEventListener('hashchange', fromLink);
  $('share').addEventListener('click', async () => {
    const link = await shareLink();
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
  $('stop').addEventListener('click', () => runner.stop());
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
    const bytes = bytesToSave();
    if (bytes === null) return;
    download(bytes, scriptName);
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
    setScript(made.script, name.replace(/\.[^.]*$/, '') + '.events');
    keep();
  }
  const looksLikeRecord = (bytes) =>
    new TextDecoder().decode(bytes.subarray(0, 32)).startsWith('EventCommand type:');
  let opening = 0; // files being read
  async function open(file, asRecord) {
    ++opening;
    try {
      const bytes = await readBytes(file);
      if (asRecord ?? looksLikeRecord(bytes)) await fromRecord(bytes, file.name);
      else if (mayReplace()) openScript(bytes, file.name);
    } finally {
      --opening;
    }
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
  let starting = true;
  restore().then(async (restored) => {
    if (!(await fromLink()) && !restored) loadExample(first);
    starting = false;
  });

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
