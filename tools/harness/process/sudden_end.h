// What the harness undoes when it ends at once, in a signal handler or an
// exception filter (the plug-in crashed, or the run was interrupted): the
// files and folders it made for the run are removed, from paths prepared
// beforehand; and the transcript, written through a stream of its own, is
// known to be mid-line or not, so that a last line starts on a line of its own.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace quillmark::harness {

// While it lives, a sudden end removes these paths, in this order (the files
// in a folder before the folder); one that is not there, or a folder that is
// not empty, is passed over. At most a few live at once.
class RemovedOnSuddenEnd {
 public:
  explicit RemovedOnSuddenEnd(const std::vector<std::filesystem::path>& paths);
  ~RemovedOnSuddenEnd();
  RemovedOnSuddenEnd(const RemovedOnSuddenEnd&) = delete;
  RemovedOnSuddenEnd& operator=(const RemovedOnSuddenEnd&) = delete;

 private:
  std::vector<std::filesystem::path> paths_;
  int slot_ = -1;
};

// Removes what every live RemovedOnSuddenEnd names. Safe in a signal handler
// and an exception filter, and only for a process that ends next.
void removeOnSuddenEnd();

// The error output's line when the transcript cannot be written.
inline constexpr std::string_view kTranscriptLostError =
    "quillmark-host: the transcript could not be written (its reader closed the pipe, or its "
    "disk is full); the run stopped there\n";

// Makes std::cout write through a buffer of the harness's own, written out
// unbuffered on each flush, so that what has reached the transcript is known,
// and std::cerr through one written out on each flush too (std::cerr flushes
// after every output). No write splits a UTF-8 character that the buffer's
// end cut, as a console that decodes each write on its own would show it in
// pieces. A failed write to the transcript ends the run at once:
// kTranscriptLostError to the error output, what the run made removed, and
// the status lostStatus; a failed write to the error output makes it fail, as
// before.
void watchTranscriptLines(int lostStatus);

// Writes bytes to the transcript unbuffered; safe in a signal handler.
// Answers whether all of them were written.
bool writeTranscriptRaw(std::string_view bytes);

// Writes line to the transcript unbuffered, after a line end if the transcript
// stopped mid-line. Safe in a signal handler.
void writeTranscriptLastLine(std::string_view line);

// whole: from now on an interrupt waits while the transcript is mid-line, so
// that a line a reader parses whole is never cut short by the last line.
void keepTranscriptLinesWhole(bool whole);

}  // namespace quillmark::harness
