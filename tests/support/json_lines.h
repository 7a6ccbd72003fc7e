// The tests' reader of JSON Lines: enough of JSON to tell that each line is
// one whole object, and to give its members at the top level, each value's
// text as written. Its numbers are those the harness writes: no exponent.
#pragma once

#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::tests {

class JsonLine {
 public:
  explicit JsonLine(std::string_view text) : text_(text) {}

  // The object's members; nullopt when the text is not one JSON object.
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
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (at_ >= text_.size()) return false;
      const char escaped = text_[at_++];
      if (escaped == 'u') {
        for (int i = 0; i < 4; ++i) {
          if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_++]))) {
            return false;
          }
        }
      } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool number() {
    const std::size_t start = at_;
    take('-');
    const std::size_t digits = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    if (at_ == digits) return false;
    if (text_[digits] == '0' && at_ - digits > 1) return false;
    if (take('.')) {
      const std::size_t fraction = at_;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
      if (at_ == fraction) return false;
    }
    return at_ > start;
  }
  bool value() {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '"':
        return string();
      case '{': {
        // A nested object: its members are not needed.
        JsonLine inner(text_.substr(at_, end(at_) - at_));
        if (!inner.object()) return false;
        at_ = end(at_);
        return true;
      }
      case '[':
        ++at_;
        space();
        if (take(']')) return true;
        do {
          space();
          if (!value()) return false;
          space();
        } while (take(','));
        return take(']');
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }
  // Past the object or array that starts at from, outside strings; the end
  // of the text when it does not end.
  std::size_t end(std::size_t from) const {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = from; i < text_.size(); ++i) {
      const char c = text_[i];
      if (inString) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          inString = false;
        }
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return text_.size();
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

}  // namespace quillmark::tests
