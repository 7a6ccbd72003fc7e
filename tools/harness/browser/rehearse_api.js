// The browser build's interface, for the page and the tests: window.quillmark
// in a page (self.quillmark in a Worker), the exports of the file under node. Each run is quillmark-host run
// once, as on a command line, in a fresh instance of the program (the
// WebAssembly compiled once, so an instance is cheap): the plug-in's state is
// the instance's, and unloading it at the end of the run is final. Runs go
// one at a time, in the order asked, so that however many are asked at once
// no more than one instance's memory is in use and every promise settles.
//   quillmark.ready                       settles once the program is compiled
//   quillmark.module                      a promise of the compiled program
//       (a WebAssembly.Module), for a Worker to be given
//   quillmark.rehearse(script, options)   a promise of {transcript, errors,
//       record, steps, status}: script is the text, or its bytes (a
//       Uint8Array) in any encoding the command reads; options: encoding
//       (the game's code page), name (the script's file name in messages),
//       strict, escapeNonAscii, check, format, steps, fileEncoding (how the
//       bytes are saved; UTF-8 for a script given as text). transcript and errors
//       are what the command writes to its output and its error output,
//       record the record file's bytes or null when none was written, status
//       the exit status. steps are the objects of the command's --format json
//       output, from the same run: with format 'json' its output; when no
//       format is asked for and options.steps is not false, the JSON the
//       program writes beside the transcript (its sinks given the same
//       results); else null. options.steps 'json' gives them as that JSON
//       Lines text, unread (for quillmark.steps elsewhere, a Worker's
//       caller). Every rehearsal is one run.
//       The command gives a stateFields' text only where it changed (or
//       what was added to it); in steps each has its whole text again.
//   quillmark.steps(json)                 the steps of a --format json output
//   quillmark.scriptFromRecord(record, options)   a promise of {script,
//       errors, status}: the event script that records the bytes again;
//       options: name (the record's file name in messages), encoding (the
//       game's code page, which the record's bytes are in).
//   quillmark.codePages                   the harness's table of code pages
//       (read/code_pages.h): [{number, language, names, decoder, doubleByte}]
//   quillmark.decoderLabels               the browser decoder of each, by number
// A run that cannot be carried out (the browser out of memory, an output
// too large to hold) rejects its promise with a RehearsalError saying so;
// it never resolves with a status that was not the program's.
const quillmark = (() => {
  // The folder a run works in, and the folder the plug-in runs in inside it.
  const workFolder = '/rehearsal';
  const runFolder = 'run';

  class RehearsalError extends Error {
    constructor(message, cause) {
      super(message, {cause});
      this.name = 'RehearsalError';
    }
  }

  // The compiled program, made once: handed in where it was compiled already
  // (a page compiles it from bytes of its own as soon as it has them, and
  // gives its Worker the result: quillmarkCompiledModule, a promise of it),
  // else compiled here from the bytes inside this file.
  const module =
    globalThis.quillmarkCompiledModule ??
    (() => {
      if (quillmarkWasmBase64 === null) {
        return Promise.reject(new RehearsalError('the program was built to be handed in compiled, and was not'));
      }
      // The browser's own decoder where it has one, which takes a fraction
      // of the time a loop over the characters does.
      if (typeof Uint8Array.fromBase64 === 'function') {
        return WebAssembly.compile(Uint8Array.fromBase64(quillmarkWasmBase64));
      }
      const text = atob(quillmarkWasmBase64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      return WebAssembly.compile(bytes);
    })();
  let compiled = null;
  const ready = module.then((m) => {
    compiled = m;
  });

  const utf8 = (bytes) => new TextDecoder().decode(bytes);
  // The harness's table of code pages, written in when the bundle is made
  // (bundle.mjs asks the program, quillmarkCodePages), and the browser's
  // decoder of each.
  const codePages = /*CODE_PAGES*/[];
  const decoderLabels = Object.fromEntries(codePages.map((page) => [page.number, page.decoder]));
  const asBytes = (content) =>
    typeof content === 'string' ? new TextEncoder().encode(content) : content;

  const isExit = (e) => e !== null && typeof e === 'object' && e.name === 'ExitStatus';

  // A program that stopped itself (abort(): out of memory, a failed
  // allocation) is no crash of the plug-in's: only a trap while it runs is.
  const isAbort = (e) => e instanceof Error && /^Aborted\b/.test(e.message);

  // Each run starts when the one before has ended.
  let queue = Promise.resolve();
  function oneAtATime(task) {
    const run = queue.then(task);
    queue = run.catch(() => {});
    return run;
  }

  // The program's output and error output: each a device of the program's
  // file system that keeps what is written as it comes, a write at a time,
  // where a callback would take it byte by byte and a file would copy
  // itself over as it grows. A write the page cannot hold fails the run
  // (lost), where the program would see a failed write and end with its
  // status as if all were well.
  class Output {
    constructor() {
      this.buffer = new Uint8Array(1 << 16);
      this.length = 0;
      this.lost = null;
    }
    write(buffer, offset, length) {
      try {
        if (this.length + length > this.buffer.length) {
          const larger = new Uint8Array(Math.max(2 * this.buffer.length, this.length + length));
          larger.set(this.buffer.subarray(0, this.length));
          this.buffer = larger;
        }
        this.buffer.set(buffer.subarray(offset, offset + length), this.length);
        this.length += length;
      } catch (e) {
        this.lost ??= e;
        throw e;
      }
      return length;
    }
    bytes() {
      return this.buffer.subarray(0, this.length);
    }
  }
  function attachOutputs(program) {
    const outputs = [new Output(), new Output()];
    outputs.forEach((output, i) => {
      const fd = i + 1;
      const device = program.FS.makedev(64, fd);
      program.FS.registerDevice(device, {
        write: (stream, buffer, offset, length) => output.write(buffer, offset, length),
        read: () => 0,
      });
      const path = `/output-${fd}`;
      program.FS.mkdev(path, device);
      program.FS.close(program.FS.getStream(fd));
      if (program.FS.open(path, 'w').fd !== fd) throw new RehearsalError(`the program's output ${fd} could not be set up`);
    });
    return outputs;
  }

  // The first run's stages, as marks in the browser's performance timeline,
  // for the page's benchmark; later runs add none, as a page makes thousands.
  let marking = typeof performance === 'object' && typeof performance.mark === 'function';
  const mark = (name) => marking && performance.mark(`quillmark: ${name}`);

  // Runs quillmark-host with args in the work folder, which holds files
  // (name -> bytes). A trap of the program is a crash: the program's crash
  // report is written and its status given, as the native command does.
  // withSteps: the program also writes the steps' JSON beside the
  // transcript, given back as steps.
  async function runProgram(args, files, withSteps = false) {
    mark('run asked');
    await ready;
    mark('run started');
    let program;
    try {
      program = await new Promise((resolve, reject) => {
        createQuillmarkHost({
          instantiateWasm: (imports, receive) => {
            WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance), reject);
            return {};
          },
          onAbort: (what) => reject(new Error(String(what))),
          // Ending the program throws, and never ends the page or node.
          quit: (status, toThrow) => {
            throw toThrow;
          },
        }).then(resolve, reject);
      });
    } catch (e) {
      throw new RehearsalError(`the program could not be started: ${e.message ?? e}`, e);
    }
    mark('program started');
    const [out, errors] = attachOutputs(program);
    program.FS.mkdir(workFolder);
    program.FS.chdir(workFolder);
    for (const [name, bytes] of Object.entries(files)) program.FS.writeFile(name, bytes);
    if (withSteps) program._quillmarkKeepStepsBesideTranscript();
    let status;
    try {
      status = program.callMain(args);
    } catch (trap) {
      if (isAbort(trap) || trap instanceof RangeError) {
        throw new RehearsalError(`the run was stopped: ${trap.message}`, trap);
      }
      try {
        program._quillmarkReportCrash();
        throw trap;
      } catch (e) {
        if (!isExit(e)) throw new RehearsalError(`the run was stopped: ${e.message ?? e}`, e);
        status = e.status;
      }
    }
    mark('program ended');
    marking = false;
    const lost = out.lost ?? errors.lost;
    if (lost !== null) {
      throw new RehearsalError(`the output was too large for the browser to hold (${lost.message ?? lost})`, lost);
    }
    let steps = null;
    if (withSteps) {
      const start = program._quillmarkStepsText();
      steps = utf8(program.HEAPU8.subarray(start, start + program._quillmarkStepsLength()));
    }
    return {program, status, out: out.bytes(), errors: errors.bytes(), steps};
  }

  // The file at path, relative to the work folder; null when there is none.
  function readFile(program, path) {
    try {
      return program.FS.readFile(`${workFolder}/${path}`);
    } catch (e) {
      return null;
    }
  }

  function recordFilePath(program) {
    const start = program._quillmarkRecordFilePath();
    const end = program.HEAPU8.indexOf(0, start);
    return utf8(program.HEAPU8.subarray(start, end));
  }

  // The JSON Lines as objects, each stateFields with its text: the command
  // gives a text only where it changed within a script.
  function jsonLines(text) {
    const objects = [];
    let pending;
    for (const line of text.split('\n')) {
      if (line === '') continue;
      const object = JSON.parse(line);
      if (object.kind === 'script') pending = undefined;
      // Each remark, {id, kind, message}, also under its kind's list.
      if (Array.isArray(object.remarks)) {
        for (const [field, kind] of [['warnings', 'warning'], ['notes', 'note'], ['breaches', 'breach']]) {
          object[field] = object.remarks.filter((remark) => remark.kind === kind);
        }
      }
      const fields = object.stateFields;
      if (fields !== undefined) {
        if ('text' in fields) pending = fields.text;
        else if ('textAdded' in fields) pending += fields.textAdded;
        fields.text = pending ?? null;
        delete fields.textAdded;
      }
      objects.push(object);
    }
    return objects;
  }

  function rehearse(script, options = {}) {
    return oneAtATime(() => rehearseOnce(script, options));
  }

  async function rehearseOnce(script, options) {
    const name = options.name ?? 'script.events';
    const args = [];
    if (options.encoding !== undefined && options.encoding !== null) {
      args.push('--encoding', String(options.encoding));
    }
    // A script given as text is UTF-8 (asBytes), whatever else its bytes
    // would read as; a declaration in it still says more.
    const fileEncoding = options.fileEncoding ?? (typeof script === 'string' ? 'utf-8' : undefined);
    if (fileEncoding !== undefined) args.push('--file-encoding', String(fileEncoding));
    if (options.escapeNonAscii) args.push('--escape-non-ascii');
    if (options.strict) args.push('--strict');
    if (options.check) args.push('--check');
    if (options.format) args.push('--format', String(options.format));
    args.push('--run-in', runFolder, name);
    const besideTranscript = options.format === undefined && options.steps !== false && !options.check;
    const run = await runProgram(args, {[name]: asBytes(script)}, besideTranscript);
    const transcript = utf8(run.out);
    return {
      transcript,
      errors: utf8(run.errors),
      record: readFile(run.program, `${runFolder}/${recordFilePath(run.program)}`),
      steps: options.format === 'json' ? jsonLines(transcript)
             : run.steps === null || options.steps === 'json' ? run.steps
             : jsonLines(run.steps),
      status: run.status,
    };
  }

  function scriptFromRecord(record, options = {}) {
    return oneAtATime(async () => {
      const name = options.name ?? 'record.txt';
      const args = ['--script-from-record', name];
      if (options.encoding !== undefined && options.encoding !== null) {
        args.push('--encoding', String(options.encoding));
      }
      const run = await runProgram(args, {[name]: asBytes(record)});
      const label = decoderLabels[options.encoding];
      if (run.status !== 0 || label === undefined) {
        return {script: utf8(run.out), errors: utf8(run.errors), status: run.status};
      }
      // The command writes the script in the code page, declared on its first
      // line; as text, handed over as UTF-8 with the code page named, it
      // needs no declaration.
      const script = new TextDecoder(label).decode(run.out).replace(/^# coding: [^\n]*\n/, '');
      return {script, errors: utf8(run.errors), status: run.status};
    });
  }

  return {ready, module, rehearse, scriptFromRecord, steps: jsonLines, codePages, decoderLabels, RehearsalError};
})();

if (typeof window !== 'undefined') window.quillmark = quillmark;
else if (typeof WorkerGlobalScope !== 'undefined') self.quillmark = quillmark;
if (typeof module === 'object' && module.exports) module.exports = quillmark;
