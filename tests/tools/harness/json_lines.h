// The tests' reader of JSON Lines: enough of JSON to tell that each line is
// one whole object, and to give its members at the top level, each value's
// text as written.
#pragma once

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::harness::testing {

class JsonLine {
 public:
  explicit JsonLine(std::string_view text) : text_(text) {}

  // The object's members; nullopt when the line is not one JSON object.
  std::optional<std::map<std::string, std::string>> object() {
    std::map<std::string, std::string> members;
    space();
    if (!take('{')) return std::nullopt;
    space();
    if (!take('}')) {
      do {
        space();
        const std::size_t keyAt = at_;
        if (!string()) return std::nullopt;
        const std::string key(text_.substr(keyAt + 1, at_ - keyAt - 2));
        space();
        if (!take(':')) return std::nullopt;
        space();
        const std::size_t valueAt = at_;
        if (!value()) return std::nullopt;
        members[key] = std::string(text_.substr(valueAt, at_ - valueAt));
        space();
      } while (take(','));
      if (!take('}')) return std::nullopt;
    }
    space();
    if (at_ != text_.size()) return std::nullopt;
    return members;
  }

 private:
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool word(std::string_view w) {
    if (!text_.substr(at_).starts_with(w)) return false;
    at_ += w.size();
    return true;
  }
  void space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  bool string() {
    if (!take('"')) return false;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (static_cast<unsigned char>(text_[at_]) < 0x20) return false;
      if (text_[at_] == '\\') ++at_;
      ++at_;
    }
    return take('"');
  }
  bool number() {
    const std::size_t start = at_;
    take('-');
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ > start && text_[at_ - 1] != '-';
  }
  bool value() {
    space();
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '"':
        return string();
      case '{': {
        ++at_;
        space();
        if (take('}')) return true;
        do {
          space();
          if (!string()) return false;
          space();
          if (!take(':') || !value()) return false;
          space();
        } while (take(','));
        return take('}');
      }
      case '[':
        ++at_;
        space();
        if (take(']')) return true;
        do {
          if (!value()) return false;
          space();
        } while (take(','));
        return take(']');
      default:
        return word("true") || word("false") || word("null") || number();
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Each line of output as an object; a line that is not one gives nullopt in
// its place, and an output that does not end in a line end gives one last
// nullopt.
inline std::vector<std::optional<std::map<std::string, std::string>>> jsonLines(
    std::string_view output) {
  std::vector<std::optional<std::map<std::string, std::string>>> objects;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    if (end == std::string_view::npos) {
      objects.push_back(std::nullopt);
      break;
    }
    objects.push_back(JsonLine(output.substr(0, end)).object());
    output.remove_prefix(end + 1);
  }
  return objects;
}

}  // namespace quillmark::harness::testing
