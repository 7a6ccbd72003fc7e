// What a script's text alone tells about likely mistakes, with no plug-in
// loaded: command words close to a command's name or with look-alikes of
// ASCII in them, remarks after a command, a command's parameters
// that it reads otherwise than its author likely meant, where the text of
// quillmark_append_string starts, and expected lines that can never be met.
// The run gives each at its step; --check gives them all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/host_comment.h"
#include "tools/harness/remarks/remark.h"

namespace quillmark::harness {

class CodePage;

using simulation::parameterNumber;
using simulation::parseComment;
using simulation::ParsedComment;

// Warnings about a comment line itself: comment is the host's parse of the
// bytes the plug-in gets, written the same parse of the comment's text as its
// author wrote it (UTF-8 when the script is text), in which look-alikes of
// ASCII are found and the author's text is shown; afterColonBytes: how many
// of the bytes the plug-in gets the character written after the first colon
// takes (0 for none); codePage: the game's, in which written is given to the
// plug-in (null: as it is).
std::vector<Remark> commentWarnings(const ParsedComment& comment, const ParsedComment& written,
                                    std::size_t afterColonBytes, const CodePage* codePage);

// The text that quillmark_append_string takes from the comment; none for a
// comment of another command word.
std::optional<std::string_view> appendedText(const ParsedComment& comment);

}  // namespace quillmark::harness
