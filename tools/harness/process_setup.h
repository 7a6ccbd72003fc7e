// What the harness sets up in its own process before it reads its command
// line: its standard streams, and its arguments as UTF-8. One implementation
// per platform.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmark::harness {

// The transcript's bytes are the same on every platform: no line end
// translation on the standard streams; and a console shows them as UTF-8
// text until the process ends (restoreStandardStreams).
void setUpStandardStreams();

// The console as it was before setUpStandardStreams; for a process that ends
// at once, without the usual exit.
void restoreStandardStreams();

// The harness's own program file.
std::filesystem::path harnessExecutable();

// The arguments after the program's name, each in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace quillmark::harness
