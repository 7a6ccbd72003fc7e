// Paths in UTF-8: every name the harness and the tests take or show is UTF-8
// on every platform, whatever the platform's own path encoding (UTF-16 on
// Windows).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmark::simulation {

// The path a UTF-8 name stands for.
std::filesystem::path pathFromUtf8(std::string_view name);

// The path's name in UTF-8.
std::string utf8Name(const std::filesystem::path& path);

}  // namespace quillmark::simulation
