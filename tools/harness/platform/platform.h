// The harness's one platform interface: what it asks of the system, declared
// once, with one implementation per platform behind it (posix.cpp,
// windows.cpp; the browser build's C library takes posix.cpp's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillmark::harness::platform {

// ---- Files written whole (files/file_writer.h) ----
// Every answer is an error code of the generic category (errno's values): the
// platform's own errors are translated, so that a message says the same on
// every platform.

// A file open for writing.
using FileHandle = std::intptr_t;

// Creates the file at path for writing, only if nothing is there: an existing
// file, folder or link (even one that leads nowhere) is an error, and no link
// is followed.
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

// Which standard stream writes to the file at path, in words: "the standard
// output", "the error output"; nullptr for neither, or when path is no file.
const char* standardStreamWritingTo(const std::filesystem::path& path);

}  // namespace quillmark::harness::platform
