// The harness's one platform layer: everything that differs between Linux,
// Windows and the browser, behind one interface. Each platform implements it
// in a file of its own (posix.cpp, windows.cpp, browser.cpp; unistd.cpp holds
// what Linux and the browser share), chosen by the build; nothing above this
// layer knows which platform it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillmark::harness {

// ---- The process: its standard streams, arguments and own program file.

// The transcript's bytes are the same on every platform: no line end
// translation on the standard streams; and a console shows them as UTF-8
// text until the process ends (restoreStandardStreams). On Windows, a console
// window that closes when the harness ends (a double-click, a file dropped on
// it; not cmd or PowerShell) waits after the usual exit, saying kPressAKey,
// for a key.
void setUpStandardStreams();

inline constexpr std::string_view kPressAKey = "quillmark-host: press a key to close this window\n";

// The console as it was before setUpStandardStreams; for a process that ends
// at once, without the usual exit.
void restoreStandardStreams();

// The arguments after the program's name, each in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// ---- The steps beside the transcript: a program that embeds the harness
// (the browser's page) may ask for a run's JSON objects as well as its
// transcript, both from the one run. Linux and Windows have no such caller.

// The stream the JSON objects go to beside the transcript; null when none
// was asked for.
std::ostream* stepsBesideTranscript();

// Ends that stream with lines (a sudden end's, prepared by its sink); nothing
// where there is none.
void endStepsBesideTranscript(std::string_view lines);

// ---- Sudden ends: a crash of the plug-in, an interrupt.

enum class ReportStream { transcript, errors };

// Writes the bytes unbuffered; safe inside a fault or signal handler. Answers
// whether all of them were written. A write that waits for the stream's
// reader gives up when an interrupt is waiting (interruptWaiting), so that
// no held interrupt waits on a pipe nobody reads.
bool writeRaw(ReportStream stream, std::string_view bytes);

// Ends the process with this status without running any module's unload code.
[[noreturn]] void endAtOnce(int status);

// From now on a fault (or an abort) calls onFault, on a stack of its own where
// the platform allows.
void installFaultHandler(void (*onFault)());

// From now on the process ending the usual way (exit, or ExitProcess on
// Windows) calls onEnd first, in the thread that ends it.
void installProcessEndHandler(void (*onEnd)());

// The loaded module at path ending the process without the usual exit
// (ExitProcess on Windows) calls onEnd too, where the platform lets the
// harness see it; elsewhere nothing.
void watchModuleEnds(const std::filesystem::path& path);

// From now on an interrupt (Ctrl-C, Ctrl-Break, the console closed, logoff or
// shutdown; SIGINT, SIGTERM, SIGHUP, under Wine too) calls report, then ends
// the process with the platform's status for it: 128 and the signal's number
// on Linux, STATUS_CONTROL_C_EXIT on Windows. report must be safe in a signal
// handler. On Linux a closed pipe (SIGPIPE) fails the write instead, and so
// does a write past the limit on a file's size (SIGXFSZ).
void installInterruptHandler(void (*report)());

// Whether an interrupt came while held and waits to be reported; a write
// that waits for the transcript's reader gives up then (writeRaw).
bool interruptWaiting();

// Whether interrupts are held now (holdInterrupts).
bool holdingInterrupts();

// From now on a write to the standard output or the error output that
// would wait (a pipe nobody reads) fails instead; for a process that ends
// next. Safe in a signal handler.
void stopWaitingOnOutput();

// While held, an interrupt waits: it is reported once released (on Windows,
// where the report runs on a thread of its own, it waits a few seconds at
// most). Nested: the last release lets it through. Main thread only.
void holdInterrupts();
void releaseInterrupts();

// Removes the file, or else the empty folder, at path; passes over what cannot
// be removed. On Windows a file this process holds open is closed first: the
// process ends next. Safe in a signal handler and an exception filter.
void removeAtOnce(const std::filesystem::path::value_type* path);

// ---- Files and folders.

// The system's null device, where the rules model opens its copy of the
// record file: the engine's own RecordFile marks it open, and nothing is kept.
extern const char* const kNullDevice;

// The same path in the platform's own form, for messages that name the
// author's files: on Windows with backslashes (where '/' and '\' name the
// same file) and without the long-path prefix \\?\ (\\?\UNC\ becomes \\),
// elsewhere as given.
std::string platformPathForm(std::string path);

// Whether path names a directory (a link followed); false where that cannot
// be told. Asked before every event step, so the browser answers from its
// file system's own tree rather than through a stat call.
bool isDirectory(const std::filesystem::path& path);

// The lock file's name, and what it holds, by which a run tells the lock
// file a killed run left from an author's file of that name.
inline constexpr const char* kRunLockFileName = "quillmark-host.lock";
inline constexpr std::string_view kRunLockText = "quillmark-host: this folder's run lock\n";

// The folder holds a file of the lock file's name that no run made.
class RunLockRefused : public std::runtime_error {
 public:
  RunLockRefused()
      : std::runtime_error(std::string("it holds a file ") + kRunLockFileName +
                           " that quillmark-host did not make, where a run keeps its lock; move "
                           "it away or choose another folder") {}
};

// One run at a time in a run folder: a run holds the folder's lock until it
// ends, and the system drops the lock when the process ends however it ends,
// so no stale lock blocks the next run. The lock is a file of the harness's
// own in the folder, never an author's file, its first byte locked: on
// Windows the system removes it with the last handle, on Linux the run
// removes it as it ends (one killed leaves it, and the next run takes it
// over). Under Wine the Windows harness's lock is a Linux record lock, so
// runs of the two builds keep each other out; Linux runs also lock the
// folder itself.
class RunLock {
 public:
  // Answers nullptr when another run holds folder's lock. Throws
  // std::runtime_error, with a plain reason, when the lock cannot be taken.
  // REQUIRES: folder is an existing directory.
  static std::unique_ptr<RunLock> take(const std::filesystem::path& folder);
  ~RunLock();

  // The lock file this run removes as it ends, which a sudden end must remove
  // too (the caller prepares that, with interrupts held around take); none
  // where the system removes it.
  std::optional<std::filesystem::path> removedAtEnd() const;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  struct Held;
  explicit RunLock(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

// ---- The plug-in's module file.

// The description in the plug-in file's version resource, if it has one
// (Windows); none elsewhere.
std::optional<std::string> pluginDescription(const std::string& path);

// ---- Code pages.

// A Windows code page's text to and from UTF-8 through the system's own
// converters (iconv on Linux, MultiByteToWideChar and WideCharToMultiByte on
// Windows, the browser's decoders).
class CodePage {
 public:
  // Throws std::invalid_argument when the system has no converter for the
  // code page. browserDecoder: the browser's decoder for it, which the
  // browser build converts with where one is named (the table of code pages
  // names one for each double-byte code page, read/code_pages.h); the other
  // platforms have converters of their own.
  explicit CodePage(unsigned number, std::string_view browserDecoder = {});
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  unsigned number() const { return number_; }

  // The UTF-8 of bytes when they are whole, valid characters of the code
  // page; nullopt for a sequence cut short or one the code page lacks.
  std::optional<std::string> decode(std::string_view bytes) const;

  // The code page's bytes of valid UTF-8 text; nullopt when the code page
  // has no character for one of its characters. Some converters write a
  // look-alike for a character they lack (iconv's 932 writes the bytes of
  // U+FF5E for U+301C): a caller that must have the same text back decodes
  // the bytes again and compares.
  std::optional<std::string> encode(std::string_view utf8) const;

 private:
  unsigned number_;
  void* decoder_ = nullptr;  // the platform's converters, where it has them
  void* encoder_ = nullptr;
};

// ---- Files written whole (files/file_writer.h).
// Every answer is an error code of the generic category (errno's values): the
// platform's own errors are translated, so that a message says the same on
// every platform.

namespace platform {

// A file open for writing.
using FileHandle = std::intptr_t;

// Creates the file at path for writing, only if nothing is there: an existing
// file, folder or link (even one that leads nowhere) is an error, and no link
// is followed. The file is held by this process until closed
// (removeFileLeftByEndedRun passes it over).
std::error_code createNewFile(const std::filesystem::path& path, FileHandle& file);

// Writes some of bytes; answers in written how many, at least one on success.
std::error_code writeToFile(FileHandle file, std::string_view bytes, std::size_t& written);

// Makes what was written reach the disk.
std::error_code flushFileToDisk(FileHandle file);

// Closes the file, whatever the answer.
std::error_code closeFile(FileHandle file);

// Gives file the permissions of the existing file like, which it will replace.
std::error_code copyPermissions(const std::filesystem::path& like, FileHandle file);

// Moves the file from over to, replacing what is there, in one step.
std::error_code replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file at path (a link, not what it leads to).
std::error_code removeFile(const std::filesystem::path& path);

// Removes the regular file at path, which createNewFile made, unless a live
// process holds it; a link there, or anything else, stays.
void removeFileLeftByEndedRun(const std::filesystem::path& path);

// A folder held by this process while the handle lives (0: none), which
// removeFolderLeftByEndedRun passes over.
FileHandle holdFolder(const std::filesystem::path& folder);
void releaseFolder(FileHandle held);

// Removes the folder at path that an ended run made and left (killed), with
// the entries named (relative to it, files before folders) and nothing else:
// a folder that holds anything more stays, as does one a live run holds. On
// Windows, where a live run's folder cannot be told, nothing is removed.
void removeFolderLeftByEndedRun(const std::filesystem::path& path,
                                const std::vector<std::filesystem::path>& entries);

// Opens the file at path for reading.
std::error_code openFileToRead(const std::filesystem::path& path, FileHandle& file);

// Reads up to buffer's size; answers in size how many bytes, 0 at the end.
std::error_code readFromFile(FileHandle file, std::span<char> buffer, std::size_t& size);

// The limit on files this process may hold open, when it leaves fewer than a
// few free (a plug-in that opens files while the harness holds its own meets
// it first); nullopt otherwise, or where there is no such limit.
std::optional<std::uint64_t> openFileLimitNearlyReached();

// The limit on the size of a file this process may write (ulimit -f), in
// bytes; nullopt where there is none.
std::optional<std::uint64_t> fileSizeLimit();

// Which standard stream writes to the file at path, in words: "the standard
// output", "the error output"; nullptr for neither, or when path is no file.
const char* standardStreamWritingTo(const std::filesystem::path& path);

}  // namespace platform

}  // namespace quillmark::harness
