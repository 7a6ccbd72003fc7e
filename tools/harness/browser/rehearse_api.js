// The browser build's interface, for the page and the tests: window.quillmark
// in a page, the exports of the file under node. Each run is quillmark-host run
// once, as on a command line, in a fresh instance of the program (the
// WebAssembly compiled once, so an instance is cheap): the plug-in's state is
// the instance's, and unloading it at the end of the run is final.
//   quillmark.ready                       settles once the program is compiled
//   quillmark.rehearse(script, options)   a promise of {transcript, errors,
//       record, steps, status}: script is the text, or its bytes (a
//       Uint8Array) in any encoding the command reads; options: encoding
//       (the game's code page), name (the script's file name in messages),
//       strict, escapeNonAscii, check, format, steps. transcript and errors
//       are what the command writes to its output and its error output,
//       record the record file's bytes or null when none was written, status
//       the exit status. steps are the objects of the command's --format json
//       output: from a second run with --format json when no format is asked
//       for and options.steps is not false (the command writes one of its
//       outputs per run), from the run itself with format 'json', else null.
//   quillmark.scriptFromRecord(record, options)   a promise of {script,
//       errors, status}: the event script that records the bytes again;
//       options: name (the record's file name in messages).
const quillmark = (() => {
  // The folder a run works in, and the folder the plug-in runs in inside it.
  const workFolder = '/rehearsal';
  const runFolder = 'run';

  let compiled = null;
  const ready = (async () => {
    const text = atob(quillmarkWasmBase64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    compiled = await WebAssembly.compile(bytes);
  })();

  const utf8 = (bytes) => new TextDecoder().decode(bytes);
  const asBytes = (content) =>
    typeof content === 'string' ? new TextEncoder().encode(content) : content;

  const isExit = (e) => e !== null && typeof e === 'object' && e.name === 'ExitStatus';

  // The bytes a program writes to one of its outputs, one at a time.
  class ByteSink {
    constructor() {
      this.buffer = new Uint8Array(1 << 16);
      this.length = 0;
    }
    push(byte) {
      if (this.length === this.buffer.length) {
        const larger = new Uint8Array(2 * this.buffer.length);
        larger.set(this.buffer);
        this.buffer = larger;
      }
      this.buffer[this.length++] = byte;
    }
    bytes() {
      return this.buffer.subarray(0, this.length);
    }
  }

  // Runs quillmark-host with args in the work folder, which holds files
  // (name -> bytes). A trap of the program is a crash: the program's crash
  // report is written and its status given, as the native command does.
  async function runProgram(args, files) {
    await ready;
    const out = new ByteSink();
    const errors = new ByteSink();
    const program = await createQuillmarkHost({
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance));
        return {};
      },
      stdout: (byte) => out.push(byte),
      stderr: (byte) => errors.push(byte),
      // Ending the program throws, and never ends the page or node.
      quit: (status, toThrow) => {
        throw toThrow;
      },
    });
    program.FS.mkdir(workFolder);
    program.FS.chdir(workFolder);
    for (const [name, bytes] of Object.entries(files)) program.FS.writeFile(name, bytes);
    let status;
    try {
      status = program.callMain(args);
    } catch (trap) {
      try {
        program._quillmarkReportCrash();
        throw trap;
      } catch (e) {
        if (!isExit(e)) throw e;
        status = e.status;
      }
    }
    return {program, status, out: out.bytes(), errors: errors.bytes()};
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

  const jsonLines = (text) => text.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));

  async function rehearse(script, options = {}) {
    const run = await rehearseOnce(script, options);
    if (options.format === 'json') {
      run.steps = jsonLines(run.transcript);
    } else if (options.format === undefined && options.steps !== false && !options.check) {
      run.steps = jsonLines((await rehearseOnce(script, {...options, format: 'json'})).transcript);
    }
    return run;
  }

  async function rehearseOnce(script, options) {
    const name = options.name ?? 'script.events';
    const args = [];
    if (options.encoding !== undefined && options.encoding !== null) {
      args.push('--encoding', String(options.encoding));
    }
    if (options.escapeNonAscii) args.push('--escape-non-ascii');
    if (options.strict) args.push('--strict');
    if (options.check) args.push('--check');
    if (options.format) args.push('--format', String(options.format));
    args.push('--run-in', runFolder, name);
    const run = await runProgram(args, {[name]: asBytes(script)});
    return {
      transcript: utf8(run.out),
      errors: utf8(run.errors),
      record: readFile(run.program, `${runFolder}/${recordFilePath(run.program)}`),
      steps: null,
      status: run.status,
    };
  }

  async function scriptFromRecord(record, options = {}) {
    const name = options.name ?? 'record.txt';
    const run = await runProgram(['--script-from-record', name], {[name]: asBytes(record)});
    return {script: utf8(run.out), errors: utf8(run.errors), status: run.status};
  }

  return {ready, rehearse, scriptFromRecord};
})();

if (typeof window !== 'undefined') window.quillmark = quillmark;
if (typeof module === 'object' && module.exports) module.exports = quillmark;
