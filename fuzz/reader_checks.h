// What the fuzz targets of the harness's readers hold every input to: each
// error a reader reports names a line of the file it read, and an event line's
// record, read back into a script and run, records the same bytes again. A
// broken rule stops the run with a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::fuzz {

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
std::vector<EventLineData> recordedLines(const std::string& script);

// The record read into a script by the harness's record reader, and that
// script run, records these same bytes; its warnings name lines of the record.
// A finding when the reader refuses it.
void requireRoundTrip(std::string_view record);

// The lines of a file as an editor shows them, counted by LF: one more than
// its LFs (the last may be empty).
std::size_t lineCount(std::string_view text);

// The line a message "name:LINE: ..." names; 0 when it names none.
std::size_t namedLine(std::string_view message, std::string_view name);

}  // namespace quillmark::fuzz
