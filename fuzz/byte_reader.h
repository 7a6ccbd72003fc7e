// The fuzz targets' bytes read from the front: a byte, a run of bytes or a
// value at a time, the bytes past the input's end read as 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillmark::fuzz {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  // Up to count bytes: fewer when the input ends.
  std::string_view bytes(std::size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    const std::string_view out(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return out;
  }

  // What is left of the input.
  std::string_view rest() { return bytes(size_); }

  template <typename T>
  T value() {
    T out{};
    const std::string_view raw = bytes(sizeof out);
    std::memcpy(&out, raw.data(), raw.size());
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace quillmark::fuzz
