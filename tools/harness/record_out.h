// The file --record-out names: checked before anything runs, so that no file
// of the author's is harmed, and written beside and moved into place, so that
// a failure keeps the file as it was and the record under a name the message
// gives. Replacing an earlier record is the normal use.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/harness/sudden_end.h"

namespace quillmark::harness {

// A file the run reads, which the record must never replace.
struct RunInput {
  std::string what;  // "the script x.events", "the plug-in", ...
  std::filesystem::path path;
};

class RecordOut {
 public:
  // Checks name and makes the new file beside it (empty; removed again unless
  // the record is moved into place, also on a sudden end). Throws PathError
  // when name is a directory, lies in a folder that does not exist or cannot
  // be written, is one of inputs however it is spelt, is read-only, or holds
  // something that is neither empty nor a record.
  RecordOut(const std::string& name, const std::vector<RunInput>& inputs);
  ~RecordOut();
  RecordOut(const RecordOut&) = delete;
  RecordOut& operator=(const RecordOut&) = delete;

  // As the author gave it, for messages.
  const std::string& name() const { return name_; }
  // Absolute.
  const std::filesystem::path& path() const { return path_; }
  // The new file beside, as the author would spell it.
  const std::string& besideName() const { return besideName_; }

  // Writes the record file at record beside and moves it into place; answers
  // false, leaving the file as it was, when there is no record file. Throws
  // std::runtime_error when the record cannot be written beside, or the move
  // fails; after a failed move the record stays beside, under besideName().
  bool keep(const std::filesystem::path& record);

 private:
  std::string name_;
  std::filesystem::path path_;  // absolute
  std::string besideName_;
  std::filesystem::path beside_;  // absolute
  bool besideKept_ = false;
  std::unique_ptr<RemovedOnSuddenEnd> removedOnSuddenEnd_;
};

}  // namespace quillmark::harness
