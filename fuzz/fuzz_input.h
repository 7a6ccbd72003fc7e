// The fuzz target's input: the bytes decoded into a sequence of callbacks, with
// the comment records and event command lines the host may hand over within its
// contract. On the sanitizer build every host byte the plug-in may not touch is
// poisoned or lies outside its heap block: the comment record beyond the name
// bytes the lookup reads and its unread gaps, the raw text past its NUL, the
// line past its 24 bytes, host strings past their length, the guard words
// around the parameters.
//
// Format: a sequence of operations, read from the front; missing bytes read as 0.
//   op byte % 16: 0 title reset, 1-6 comment, 7-12 event command line, 13 exit,
//             14 a change of the world, 15 unload and load again
//   comment:  name (byte % 10: 0-7 a command, in the order of the engine's
//             table commentCommands(), 8 a command changed by one byte,
//             9 any name of byte % 200 bytes), parameter count (byte % 4: 0, 1, 2
//             or 4 bytes), two numbers (Input::number), raw text (byte bytes)
//   line:     code (byte % 4: a pass-over code, one byte, 4 bytes, 101), string
//             (byte % 4: null, byte bytes, 2-byte length % 4096, a pattern:
//             a shape byte, shape % 16 + 1 bytes repeated to a 2-byte length
//             times 4 shifted right by shape / 16, an LF put every byte bytes
//             unless 0), parameter count (byte % 4: byte % 8, byte, 2 bytes
//             shifted right by byte % 16, a negative 4-byte count), values
//             (byte % 3: from the input, a pattern, one 4-byte value)
//   change:   byte % 8: 0 the record folder moved away, 1 back, 2 a directory
//             at the record path, 3 removed, 4 the disk full after byte * 1 KiB
//             more, 5 the disk with room again, 6 the next close fails, 7 the
//             plug-in's allocations after byte % 8 more refused, byte % 4 of
//             them (0: none) or, when that byte is 255, all
// The long strings and parameter counts an input asks for share a budget of
// kLongRecordBudget bytes; past it they are cut short.
// fuzz/make-seeds writes the seed corpus in this format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_reader.h"
#include "host/structures.h"
#include "simulation/simulated_host.h"
#include "world.h"

namespace quillmark::fuzz {

class Input : public ByteReader {
 public:
  using ByteReader::ByteReader;

  // Any double, a small whole number, an edge value or a fraction near any int32.
  double number();

  // Up to wanted, as far as the budget for long records still allows; the
  // answer is taken from it.
  std::size_t longRecordBytes(std::size_t wanted);

 private:
  std::size_t longRecordBudget_ = kLongRecordBudget;
  static constexpr std::size_t kLongRecordBudget = std::size_t{256} << 10;
};

enum class Operation { titleReset, comment, eventCommand, exit, changeWorld, reload };

Operation nextOperation(Input& in);

// Reads one change of the world and makes it.
void changeWorld(Input& in, World& world);

// A comment line as the host hands it to onComment, poisoned as described above.
class CommentLine {
 public:
  explicit CommentLine(Input& in);

  const CommentData& data() const { return *data_; }
  const char* rawText() const { return rawText_.get(); }
  // The name as the host's record holds it: up to its first NUL.
  std::string_view name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<CommentData> data_;
  std::unique_ptr<char[]> rawText_;
};

// An event command line as the host hands it to onEventCommand: the 24 bytes on
// the heap, its string and parameters in the simulated host's memory.
struct EventLine {
  EventLine(Input& in, simulation::SimulatedHost& host);

  std::unique_ptr<ScriptLine> line;
  std::vector<std::int32_t> values;  // the parameter entries it was given
};

}  // namespace quillmark::fuzz
