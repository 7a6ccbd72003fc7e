// The host's current directory for a run: the one named by --run-in, kept
// afterwards, or a fresh temporary one, removed afterwards; and the record
// file in it, which the plug-in resolves against it. The author's files in it
// are theirs: only the record file this run wrote is ever removed, and a
// folder only when it is the record file's folder, empty once that is gone.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "simulation/temp_directory.h"
#include "tools/harness/files/record_out.h"
#include "tools/harness/platform/platform.h"
#include "tools/harness/process/sudden_end.h"

namespace quillmark::harness {

class HostDirectory {
 public:
  // Made current until destroyed. runIn: the folder to use, created if needed,
  // and locked for this run (run_lock.h). Throws PathError, before anything
  // is made, when runIn is a file, another run is using it, or it already
  // holds a record file (the plug-in would empty it). The temporary folder is
  // removed also on a sudden end (sudden_end.h).
  explicit HostDirectory(const std::optional<std::string>& runIn);
  ~HostDirectory();
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  // Before each script: only this script's record file is shown, not the one
  // of the script before it; and the plug-in folder is there, as in a host's
  // install (a script can take it away).
  void prepareForScript() const;

  // Keeps the record file, if there is one, as out; else leaves out as it
  // was. Answers whether there was one. Throws as RecordOut::keep.
  bool keepRecordFile(RecordOut& out) const;

  // Why the plug-in could make no record file, in plain words, found by
  // making one (and removing it): "there is no room for a new file on its
  // disk", "permission denied", "too many files are open", ...
  std::string whyNoRecordFile() const;

 private:
  // Declared before lock_: forgotten only once the lock file is removed.
  std::unique_ptr<RemovedOnSuddenEnd> lockRemovedOnSuddenEnd_;
  std::unique_ptr<RunLock> lock_;
  std::unique_ptr<simulation::TempDirectory> temporary_;
  platform::FileHandle temporaryHeld_ = 0;
  std::unique_ptr<RemovedOnSuddenEnd> removedOnSuddenEnd_;
};

// The script's 'folder present' and 'folder missing': the record file's
// folder made, or the record file and then its folder removed. Answers why it
// cannot be done, in plain words, and then changes nothing; a folder that
// holds anything besides the record file is not removed.
std::optional<std::string> makeRecordFolder();
std::optional<std::string> removeRecordFolder();

}  // namespace quillmark::harness
