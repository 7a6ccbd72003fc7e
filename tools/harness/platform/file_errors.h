// Files as the author names them: a path of the command line that cannot be
// used, and a failed file operation told in plain words, the same on every
// platform.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace quillmark::harness {

// A path given on the command line that cannot be used; what() is
// "NAME: what is wrong". Nothing has run when it is thrown.
class PathError : public std::runtime_error {
 public:
  PathError(std::string_view name, std::string_view problem);
};

// Why a file operation failed, in plain words that do not depend on the
// platform: "no such file", "permission denied", "the disk is full", "the
// file system is read-only", "the file is in use by another program", ...,
// else "the system refused it".
std::string plainReason(std::error_code error);

// plainReason of an errno value.
std::string plainReasonOfErrno(int value);

// Why path cannot be opened as a file, in plainReason's words; nullopt when
// it is there and no directory.
std::optional<std::string> notAFile(const std::filesystem::path& path);

// What a file name names that is no file on Windows, in words: "the Windows
// device CON" (a device name, with any extension), "a stream of kept.txt"
// (name:stream); nullopt for the name of a file. Every platform refuses
// them, so that a record can be taken to the game's Windows.
std::optional<std::string> notAFileName(std::string_view fileName);

// What a file of this type is, in words: "a device", "a named pipe (FIFO)",
// "a socket", ...; for a regular file or a directory, nullopt.
std::optional<std::string_view> otherFileKind(std::filesystem::file_type type);

}  // namespace quillmark::harness
