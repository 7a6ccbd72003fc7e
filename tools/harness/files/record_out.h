// The file --record-out (or --script-out) names: checked before anything
// runs, so that no file of the author's is harmed, and written whole through
// the one writer (files/file_writer.h), so that a failure keeps the file as it
// was. Replacing an earlier record (or script) is the normal use.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/harness/files/file_writer.h"

namespace quillmark::harness {

// A file the run reads, which the record must never replace.
struct RunInput {
  std::string what;  // "the script x.events", "the plug-in", ...
  std::filesystem::path path;
};

// What a file written for the author holds: the option that names it, what
// it is called in messages, and which existing files it may replace.
struct OutputKind {
  std::string_view option;  // "--record-out"
  std::string_view noun;    // "record": "the record would replace"
  std::string_view aNoun;   // "a record": "holds something other than a record"
  std::string_view kept;    // "record file": "name the file to keep the record file in"
  // Whether the existing file is an earlier one of this kind (an empty file is).
  bool (*earlier)(const std::filesystem::path& file);
};

// A record file of the plug-in's, kept by --record-out.
extern const OutputKind kRecordOutput;
// An event script made from a record, written by --script-out.
extern const OutputKind kScriptOutput;

class RecordOut {
 public:
  // Checks name and makes the new file beside it (empty; removed again unless
  // the record is moved into place, also on a sudden end). Throws PathError
  // when name is a directory, lies in a folder that does not exist or cannot
  // be written, is one of inputs however it is spelt, is read-only, or holds
  // something that is neither empty nor an earlier file of kind.
  RecordOut(const std::string& name, const std::vector<RunInput>& inputs,
            const OutputKind& kind = kRecordOutput);
  ~RecordOut();
  RecordOut(const RecordOut&) = delete;
  RecordOut& operator=(const RecordOut&) = delete;

  // As the author gave it, for messages.
  const std::string& name() const { return name_; }
  // Absolute.
  const std::filesystem::path& path() const { return path_; }
  // What became of the file when nothing was kept: "NAME was left as it was"
  // or, when there was none, "NAME was not written".
  std::string untouched() const;
  // The new file beside, as the author would spell it.
  const std::string& besideName() const { return besideName_; }

  // Writes the record file at record beside and moves it into place; answers
  // false, leaving the file as it was, when there is no record file. Throws
  // std::runtime_error, saying why in plain words, when any of that fails:
  // the file is then as it was, and nothing is left beside it.
  bool keep(const std::filesystem::path& record);

  // Writes bytes beside and moves them into place. Throws as keep does.
  void write(std::string_view bytes);

 private:
  // The message of a failed write.
  [[noreturn]] void failed(const WriteError& error) const;

  const OutputKind& kind_;
  std::string name_;
  std::filesystem::path path_;  // absolute
  bool existed_ = false;        // when the run began
  std::string besideName_;
  std::unique_ptr<FileWriter> writer_;
};

}  // namespace quillmark::harness
