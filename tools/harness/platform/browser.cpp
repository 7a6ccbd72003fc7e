// The platform layer in the browser: the browser's text decoders, a trap
// reported as a crash, no interrupts and no other run to lock out.
#include "tools/harness/platform/platform.h"

#include <emscripten/emscripten.h>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

#include "tools/harness/platform/iconv_converter.h"

namespace quillmark::harness {

// ---- Code pages in the browser build. The C library's iconv, as on Linux, knows the single-byte
// Windows code pages as CPN, but the double-byte ones not at all or not as Windows maps them: those
// go to the browser's own decoders (TextDecoder), which the table of code pages names for each
// (its Shift_JIS, GBK, EUC-KR and Big5 are the Windows code pages 932, 936, 949 and 950), made
// into a table for both ways, since a browser encodes only UTF-8 (quillmarkConvert).

namespace {

// clang-format off
EM_JS(int, quillmarkHasDecoder, (const char* name), {
  try {
    new TextDecoder(UTF8ToString(name));
    return 1;
  } catch (e) {
    return 0;
  }
});

// Converts count bytes at from into out, which holds capacity bytes: the code
// page's bytes to UTF-8 (toCodePage 0), or UTF-8 to the code page's bytes;
// -1 when the bytes are not whole characters of the one, or name characters
// the other lacks. Both ways go by one table, made once for the page's life
// from the browser's decoder: every one- and two-byte sequence decoded at
// once, each followed by a line feed that a rejected sequence leaves
// standing. The bytes below 0x80 are ASCII in every one of these code pages,
// whatever a decoder makes of them (node's Shift_JIS swaps three control
// characters). Where the decoder gives one character for two sequences, the
// first in byte order is the one written, as Windows does, but for code page
// 932's duplicates in lead bytes ED and EE (NEC's selection of IBM's
// characters), which Windows writes as IBM's own at FA to FC.
EM_JS(int, quillmarkConvert, (const char* name, int toCodePage, const char* from, int count,
                              char* out, int capacity), {
  var decoder = UTF8ToString(name);
  var tables = globalThis.quillmarkCodePageTables || (globalThis.quillmarkCodePageTables = {});
  var table = tables[decoder];
  if (!table) {
    var sequences = [];
    for (var single = 0x80; single < 0x100; ++single) sequences.push([single]);
    for (var lead = 0x81; lead < 0xff; ++lead) {
      for (var trail = 0x40; trail < 0xff; ++trail) sequences.push([lead, trail]);
    }
    var bytes = new Uint8Array(sequences.reduce(function(n, s) { return n + s.length + 1; }, 0));
    var at = 0;
    sequences.forEach(function(s) {
      bytes.set(s, at);
      bytes[at + s.length] = 0x0a;
      at += s.length + 1;
    });
    var pieces = new TextDecoder(decoder).decode(bytes).split('\n');
    table = {decode: new Map(), encode: new Map()};
    for (var ascii = 0; ascii < 0x80; ++ascii) {
      table.decode.set(ascii, String.fromCharCode(ascii));
      table.encode.set(String.fromCharCode(ascii), [ascii]);
    }
    sequences.forEach(function(s, i) {
      var characters = Array.from(pieces[i]);
      if (characters.length !== 1 || characters[0] === '\ufffd') return;
      table.decode.set(s.length === 1 ? s[0] : s[0] << 8 | s[1], characters[0]);
      if (decoder === 'shift_jis' && (s[0] === 0xed || s[0] === 0xee)) return;
      if (!table.encode.has(characters[0])) table.encode.set(characters[0], s);
    });
    tables[decoder] = table;
  }
  var input = HEAPU8.subarray(from, from + count);
  if (toCodePage) {
    var written = 0;
    for (var character of new TextDecoder().decode(input)) {
      var sequence = table.encode.get(character);
      if (!sequence || written + sequence.length > capacity) return -1;
      HEAPU8.set(sequence, out + written);
      written += sequence.length;
    }
    return written;
  }
  var text = "";
  for (var i = 0; i < count; ++i) {
    var found = table.decode.get(input[i]);
    if (found === undefined && i + 1 < count) found = table.decode.get(input[i] << 8 | input[++i]);
    if (found === undefined) return -1;
    text += found;
  }
  if (lengthBytesUTF8(text) >= capacity) return -1;
  return stringToUTF8(text, out, capacity);
});
// clang-format on

std::optional<std::string> convertInBrowser(const char* decoder, bool toCodePage,
                                            std::string_view bytes) {
  // No character takes more than four bytes in UTF-8 or two in the code
  // page, nor less than one; and one more for the NUL a decoded copy ends
  // with.
  std::string out(4 * bytes.size() + 1, '\0');
  const int written =
      quillmarkConvert(decoder, toCodePage ? 1 : 0, bytes.data(), static_cast<int>(bytes.size()),
                       out.data(), static_cast<int>(out.size()));
  if (written < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

// With a browser decoder, decoder_ is its name and encoder_ is null; else
// both are iconv's.
CodePage::CodePage(unsigned number, std::string_view browserDecoder) : number_(number) {
  if (!browserDecoder.empty()) {
    auto name = std::make_unique<std::string>(browserDecoder);
    if (quillmarkHasDecoder(name->c_str()) == 0) {
      throw std::invalid_argument("this browser has no decoder for code page " +
                                  std::to_string(number));
    }
    decoder_ = name.release();
    return;
  }
  const IconvConverters converters = openIconvConverters(number);
  decoder_ = converters.decoder;
  encoder_ = converters.encoder;
}

CodePage::~CodePage() {
  if (encoder_ == nullptr) {
    delete static_cast<std::string*>(decoder_);
  } else {
    closeIconvConverters({decoder_, encoder_});
  }
}

std::optional<std::string> CodePage::decode(std::string_view bytes) const {
  if (encoder_ == nullptr) {
    return convertInBrowser(static_cast<const std::string*>(decoder_)->c_str(), false, bytes);
  }
  return convertWithIconv(decoder_, bytes);
}

std::optional<std::string> CodePage::encode(std::string_view utf8) const {
  if (encoder_ == nullptr) {
    return convertInBrowser(static_cast<const std::string*>(decoder_)->c_str(), true, utf8);
  }
  return convertWithIconv(encoder_, utf8);
}

// ---- Directories in the browser: a look at the in-memory file system's
// tree, where a stat call would go through the system-call layer and copy a
// whole stat structure out, before every event step.

namespace {

// clang-format off
EM_JS(int, quillmarkIsDirectory, (const char* path), {
  try {
    return FS.isDir(FS.lookupPath(UTF8ToString(path), {follow: true}).node.mode) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});
// clang-format on

}  // namespace

bool isDirectory(const std::filesystem::path& path) {
  return quillmarkIsDirectory(path.c_str()) != 0;
}

// ---- The steps beside the transcript in the browser: the page asks for them
// (quillmarkKeepStepsBesideTranscript) before the run, and reads them from
// memory after it (quillmarkStepsText, quillmarkStepsLength), so that one run
// gives both the transcript and the steps. Each run has an instance of the
// program of its own, so the stream serves one run.

namespace {

// Keeps what is written in one string, which the page reads in place.
class StepsBuffer : public std::streambuf {
 public:
  std::string text;

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      text.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    text.append(bytes, static_cast<std::size_t>(count));
    return count;
  }
};

StepsBuffer* stepsBuffer = nullptr;
std::ostream* steps = nullptr;

}  // namespace

std::ostream* stepsBesideTranscript() {
  return steps;
}

void endStepsBesideTranscript(std::string_view lines) {
  if (steps != nullptr) steps->write(lines.data(), static_cast<std::streamsize>(lines.size()));
}

// ---- The crash report's platform part in the browser: a fault of the plug-in is a trap of
// WebAssembly, which no handler inside the program sees. The JavaScript that runs the program
// catches it and calls quillmarkReportCrash, which reports as a fault handler does. Its writes and
// its end are crash_report_unistd.cpp's, as on Linux.

namespace {

void (*faultHandler)() = nullptr;

}  // namespace

void installFaultHandler(void (*onFault)()) {
  faultHandler = onFault;
}

}  // namespace quillmark::harness

namespace quillmark::harness {

// ---- Interrupts in the browser build: none reach a run. A page has no Ctrl-C and no signals, and
// a run, once called, ends by itself or by a trap.

void installInterruptHandler(void (*)()) {}
void holdInterrupts() {}
void releaseInterrupts() {}

bool interruptWaiting() {
  return false;
}

bool holdingInterrupts() {
  return false;
}

// Nothing waits on output in the browser: the page takes every write.
void stopWaitingOnOutput() {}

// ---- The run folder's lock in the browser build: always taken. Each run has an instance of the
// program of its own, with its own in-memory files, so no other run can share its folder.

struct RunLock::Held {};

std::unique_ptr<RunLock> RunLock::take(const std::filesystem::path&) {
  return std::unique_ptr<RunLock>(new RunLock(std::make_unique<Held>()));
}

RunLock::RunLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

RunLock::~RunLock() = default;

std::optional<std::filesystem::path> RunLock::removedAtEnd() const {
  return std::nullopt;
}

}  // namespace quillmark::harness

// REQUIRES: the program has just trapped. Writes the crash report and ends
// the program with the crash's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE void quillmarkReportCrash() {
  if (quillmark::harness::faultHandler != nullptr) quillmark::harness::faultHandler();
}

extern "C" EMSCRIPTEN_KEEPALIVE void quillmarkKeepStepsBesideTranscript() {
  static quillmark::harness::StepsBuffer buffer;
  static std::ostream stream(&buffer);
  quillmark::harness::stepsBuffer = &buffer;
  quillmark::harness::steps = &stream;
}

// The steps' JSON Lines, valid until the program writes again.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quillmarkStepsText() {
  return quillmark::harness::stepsBuffer == nullptr ? ""
                                                    : quillmark::harness::stepsBuffer->text.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE std::size_t quillmarkStepsLength() {
  return quillmark::harness::stepsBuffer == nullptr ? 0
                                                    : quillmark::harness::stepsBuffer->text.size();
}
