// What the harness sets up in its own process before it reads its command
// line: its standard streams, and its arguments as UTF-8. One implementation
// per platform.
#pragma once

#include <string>
#include <vector>

namespace quillmark::host {

// The transcript's bytes are the same on every platform: no line end
// translation on the standard streams.
void setUpStandardStreams();

// The arguments after the program's name, each in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace quillmark::host
