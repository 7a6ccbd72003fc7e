// What the harness tells an author about a step beyond what it did: the
// plug-in broke the host's rules, a likely mistake, or a note.
#pragma once

#include <string>

namespace quillmark::harness {

enum class RemarkKind {
  breach,   // the plug-in broke the host's rules: "!!"
  warning,  // a likely mistake of the script's author: "warning:"
  note,     // the plug-in working as written, worth seeing: "note:", never counted
};

struct Remark {
  RemarkKind kind;
  std::string text;
};

}  // namespace quillmark::harness
