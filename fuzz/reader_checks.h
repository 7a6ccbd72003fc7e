// What the fuzz targets of the harness's readers hold every input to: each
// error a reader reports names a line of the file it read, and an event line's
// record, read back into a script and run, records the same bytes again; and
// the game's code pages those targets read in. A broken rule stops the run
// with a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/read/code_pages.h"

namespace quillmark::fuzz {

// The game code pages fuzzed: the harness's table of them, in its order.
inline std::span<const harness::CodePageRow> codePages() {
  return harness::codePageTable();
}

// The code page a choice byte picks: choice % (codePages().size() + 1), 0 for
// none named (null), n for codePages()[n - 1]. Each is opened once.
std::shared_ptr<const harness::CodePage> codePageChoice(std::uint8_t choice);

// Stops the run with a finding unless holds.
void require(bool holds, std::string_view what);

// An event command line as the host hands it over.
struct EventLineData {
  std::int32_t code = 0;
  std::string stringParameter;
  std::vector<std::int32_t> parameters;
};

// The record file the plug-in writes for these lines, made by its own record
// formatting on the simulated host.
std::string recordOf(const std::vector<EventLineData>& lines);

// The lines a run of the script records: its event steps, recorded while
// recording is on. A finding when the script does not read or starts no
// recording.
// The script is read in codePage (the game's; none when null).
std::vector<EventLineData> recordedLines(const std::string& script,
                                         const harness::CodePage* codePage = nullptr);

// The record read into a script by the harness's record reader, and that
// script run, records these same bytes; its warnings name lines of the record.
// The record's text is shown and read in codePage (the game's; none when
// null). A finding when the reader refuses it.
void requireRoundTrip(std::string_view record,
                      const std::shared_ptr<const harness::CodePage>& codePage = nullptr);

// shown, a string as the transcript shows it (in double quotes), read as an
// event step's string in a script of codePage (null: none named), gives bytes.
// A finding when it does not read or reads as other bytes.
void requireShownReadsBack(const std::string& shown, std::string_view bytes,
                           const harness::CodePage* codePage = nullptr);

// The lines of a file as an editor shows them, counted by LF: one more than
// its LFs (the last may be empty).
std::size_t lineCount(std::string_view text);

// The lines of an author's file as the harness reads it: in UTF-16 (after its
// byte order mark) counted by LF characters, in any other encoding by LF bytes;
// by CRs in a file that has no LF.
std::size_t fileLineCount(std::string_view file);

// The line a message "name:LINE: ..." names; 0 when it names none.
std::size_t namedLine(std::string_view message, std::string_view name);

}  // namespace quillmark::fuzz
