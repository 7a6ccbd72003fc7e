// Paths as the author's platform writes them, for messages that name the
// author's files. One implementation per platform.
#pragma once

#include <string>

namespace quillmark::harness {

// The same path in the platform's own form: on Windows with backslashes
// (where '/' and '\' name the same file) and without the long-path prefix
// \\?\ (\\?\UNC\ becomes \\), elsewhere as given.
std::string platformPathForm(std::string path);

}  // namespace quillmark::harness
