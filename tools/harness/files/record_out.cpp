// Checking and writing the file --record-out or --script-out names.
#include "tools/harness/files/record_out.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "host/record_path.h"
#include "simulation/utf8_path.h"
#include "tools/harness/files/record_script.h"
#include "tools/harness/platform/file_errors.h"
#include "tools/harness/read/script_error.h"
#include "tools/harness/text/text.h"

namespace quillmark::harness {
namespace {

namespace fs = std::filesystem;
using simulation::pathFromUtf8;
using simulation::utf8Name;

// A name given without a folder, such as "rec.txt", has an empty parent path, so messages show "."
// for the current folder rather than nothing.
std::string shownFolderName(const fs::path& folder) {
  return folder.empty() ? "." : utf8Name(folder);
}

bool readOnly(const fs::path& path) {
  std::error_code error;
  // Only a status read without error counts. A file whose permissions cannot be read is not called
  // read-only here, and the later test open reports why it cannot be written.
  const fs::perms perms = fs::status(path, error).permissions();
  constexpr fs::perms anyWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return !error && (perms & anyWrite) == fs::perms::none;
}

// Whether the existing file holds a record, as the record reader reads one; an
// empty file counts, as one the plug-in leaves when it records nothing.
bool holdsARecord(const fs::path& path) {
  std::error_code error;
  // With an error code, file_size answers the largest unsigned value on failure, never 0. An empty
  // file is therefore accepted only when its size was really read.
  if (fs::file_size(path, error) == 0 && !error) return true;
  try {
    // Reads the whole file as the record reader does, with no code page. Only a ScriptError means
    // "not a record"; any other exception passes up to the caller.
    scriptFromRecordFile(utf8Name(path), TextDisplay(), nullptr);
    return true;
  } catch (const ScriptError&) {
    return false;
  }
}

// Whether the existing file is a script an earlier --script-out made, by
// its first line: never a script of the author's, nor any other file.
bool madeByTheHarness(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads exactly the length of kMadeScriptLine. An empty file reads nothing and reaches its end,
  // so it counts. A shorter file sets failbit and fails, and so does a file that cannot be opened.
  std::string first(kMadeScriptLine.size(), '\0');
  in.read(first.data(), static_cast<std::streamsize>(first.size()));
  return (in.gcount() == 0 && in.eof()) || (in && first == kMadeScriptLine);
}

}  // namespace

// Each kind carries its own test of what an existing target may hold. The constructor calls it
// only when the target exists.
const OutputKind kRecordOutput{"--record-out", "record", "a record", "record file", holdsARecord};
const OutputKind kScriptOutput{"--script-out", "script", "a script quillmark-host made", "script",
                               madeByTheHarness};

RecordOut::RecordOut(const std::string& name, const std::vector<RunInput>& inputs,
                     const OutputKind& kind)
    : kind_(kind), name_(name), path_(fs::absolute(pathFromUtf8(name))) {
  // Every PathError starts with this, for example "--record-out out/rec.txt".
  const std::string option = std::string(kind.option) + " " + name;
  const std::string noun(kind.noun);
  const std::string nameTheFile = "name the file to keep the " + std::string(kind.kept) + " in";
  if (const std::optional<std::string> what = notAFileName(utf8Name(path_.filename()))) {
    throw PathError(option, "is " + *what + ", not a file; " + nameTheFile);
  }
  const std::string targetName = utf8Name(path_.filename());
  // Lower-cased so that any spelling is refused. A beside name could be removed by the writer,
  // which clears such files left by ended runs.
  if (lowerCase(targetName) == kRunLockFileName || isBesideFileName(targetName)) {
    throw PathError(option, "is the name of a file quillmark-host makes for itself (" +
                                std::string(isBesideFileName(targetName)
                                                ? "a file it writes before moving it into place"
                                                : "a run folder's lock") +
                                "), which it would replace or remove; name another file");
  }
  std::error_code error;
  // Not opened to be checked: a named pipe would hold the run in the open.
  const fs::file_status status = fs::status(path_, error);
  // status follows links, so a link to a directory is refused here as well.
  if (fs::is_directory(status)) throw PathError(option, "is a directory; " + nameTheFile);
  if (const std::optional<std::string_view> what = otherFileKind(status.type())) {
    throw PathError(option, "is " + std::string(*what) + ", not a file; " + nameTheFile);
  }
  // Taken from the name as given, and used only in messages; the absolute path_.parent_path() is
  // what gets checked.
  const fs::path folder = pathFromUtf8(name).parent_path();
  const fs::file_status folderStatus = fs::status(path_.parent_path(), error);
  if (!fs::exists(folderStatus)) {
    throw PathError(option, "the folder " + shownFolderName(folder) + " does not exist");
  }
  if (!fs::is_directory(folderStatus)) {
    throw PathError(option, shownFolderName(folder) + " is not a directory");
  }
  // A plug-in's record file in a run folder: a run that writes it now would
  // lose its record to this one (any spelling of the names: Windows' are
  // case-blind).
  const fs::path recordFile = fs::path(kRecordFilePath);
  // Both the file name and its folder's name must match, compared lower-cased.
  if (lowerCase(utf8Name(path_.filename())) == lowerCase(utf8Name(recordFile.filename())) &&
      lowerCase(utf8Name(path_.parent_path().filename())) == lowerCase(kRecordFolder)) {
    throw PathError(option,
                    "is the plug-in's record file of a run folder, which a run there "
                    "writes; name a file elsewhere");
  }
  // Only an existing target can be an input, a stream, read-only or foreign; a new file skips
  // these checks.
  if (fs::exists(status)) {
    if (const char* stream = platform::standardStreamWritingTo(path_)) {
      throw PathError(option, std::string("is where ") + stream + " of this run goes, which the " +
                                  noun + " would replace; name another file");
    }
    for (const RunInput& input : inputs) {
      // equivalent matches the same file under any spelling or link. When either path is missing
      // it answers false and sets error, which is not checked here.
      if (fs::equivalent(path_, input.path, error)) {
        throw PathError(option, "is " + input.what + ", which the " + noun +
                                    " would replace; name another file");
      }
    }
    if (readOnly(path_)) {
      throw PathError(option, "is read-only; make it writable or name another file");
    }
    if (!kind.earlier(path_)) {
      throw PathError(option, "holds something other than " + std::string(kind.aNoun) +
                                  ", which the " + noun + " would replace; name a new file, or " +
                                  "an earlier " + noun + " to replace");
    }
    // Cleared so the reason is the open's own. Append mode proves the file can be written without
    // emptying it, and the stream closes at the end of this statement.
    errno = 0;
    if (!std::ofstream(path_, std::ios::binary | std::ios::app)) {
      throw PathError(option, "cannot be written: " + plainReasonOfErrno(errno));
    }
  }
  // Taken from the status read before the beside file is made; untouched() picks its wording by
  // it.
  existed_ = fs::exists(status);
  try {
    writer_ = std::make_unique<FileWriter>(path_);
  } catch (const WriteError& e) {
    throw PathError(option, "the folder " + shownFolderName(folder) + " cannot be written: " +
                                e.what() + "; name a file in another folder");
  }
  // In the author's spelling: what they gave, with the file name changed.
  const std::string fileName = utf8Name(pathFromUtf8(name).filename());
  // Keeps the author's folder spelling and swaps in the beside file's name. For example,
  // "out/rec.txt" becomes "out/" followed by the writer's name.
  besideName_ =
      name.substr(0, name.size() - fileName.size()) + utf8Name(writer_->beside().filename());
}

RecordOut::~RecordOut() = default;

void RecordOut::failed(const WriteError& error) const {
  throw std::runtime_error(std::string(kind_.option) + " " + name_ + ": the " +
                           std::string(kind_.noun) + " could not be written: " + error.what() +
                           "; " + untouched());
}

std::string RecordOut::untouched() const {
  return name_ + (existed_ ? " was left as it was" : " was not written");
}

bool RecordOut::keep(const fs::path& record) {
  std::error_code error;
  // A missing record, or a status error, answers false before the writer is touched. The beside
  // file is then removed when the writer is destroyed.
  if (!fs::is_regular_file(record, error)) return false;
  try {
    // keep and write both commit the one writer, so only one of them may be called, and only once.
    writer_->copyFrom(record);
    writer_->commit();
  } catch (const WriteError& e) {
    // The writer has already removed the beside file; this only turns the error into the author's
    // message.
    failed(e);
  }
  return true;
}

void RecordOut::write(std::string_view bytes) {
  try {
    writer_->write(bytes);
    writer_->commit();
  } catch (const WriteError& e) {
    failed(e);
  }
}

}  // namespace quillmark::harness
