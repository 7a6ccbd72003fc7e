// Two other ways of writing the record file, to hold recordLine against: the
// way most code would write it (std::ofstream, operator<< per field), and the
// limit (fwrite of records already formatted, through a buffer as large as the
// recorder's). Both write to the record file's path in the current folder.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>

#include "host/structures.h"

namespace quillmark::bench {

class StreamRecorder {
 public:
  // Opens the record file, emptying it.
  StreamRecorder();

  // The line's record, byte for byte what recordLine writes for a string
  // parameter without line feeds.
  void record(const ScriptLine& line);

 private:
  std::ofstream out_;
};

class FormattedWriter {
 public:
  // Opens the record file, emptying it. Throws std::runtime_error on failure.
  FormattedWriter();
  ~FormattedWriter();
  FormattedWriter(const FormattedWriter&) = delete;
  FormattedWriter& operator=(const FormattedWriter&) = delete;

  void write(std::string_view bytes);

 private:
  // Its own buffer, as the recorder's: given a null buffer, the C runtime may
  // take a size of its own choosing instead.
  std::unique_ptr<char[]> buffer_;
  std::FILE* file_;
};

}  // namespace quillmark::bench
