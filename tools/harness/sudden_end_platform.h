// What a sudden end needs of the platform: removing a file or an empty folder
// from inside a signal handler or an exception filter. One implementation per
// platform.
#pragma once

#include <filesystem>

namespace quillmark::harness {

// Removes the file, or else the empty folder, at path; passes over what cannot
// be removed. On Windows a file this process holds open is closed first: the
// process ends next.
void removeAtOnce(const std::filesystem::path::value_type* path);

}  // namespace quillmark::harness
