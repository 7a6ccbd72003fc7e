// What the tests, the fuzz targets, the benchmarks and the tools ask of the
// engine beyond what the plug-in itself calls: a line's record as bytes, and
// how far the record file has come. The plug-in never calls these; they are
// the plug-in's own code, so what they show is what ships.
#pragma once

#include <cstdint>
#include <string>

#include "engine/record_file.h"
#include "host/structures.h"

namespace quillmark {

// Appends the record of a line to out, as recordLine writes it: every line
// end, and every LF inside the string parameter, as CR LF on every build.
void formatRecord(const ScriptLine& line, std::string& out);

// Bytes handed over to the record file since it was opened, written out or
// not; -1 with no file open.
std::int64_t recordFilePosition(const RecordFile& file);

}  // namespace quillmark
