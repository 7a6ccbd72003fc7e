// Fuzz target: any sequence of callbacks a script can cause, with any comment
// record and any event command line the host may hand over within its
// contract, run on a fresh PluginState the way the exports run it. After every
// call it checks what must hold whatever the script: the result fixed per
// command, nothing written outside the line's valid parameter entries, the
// string field changed only through the host routines, the line's other fields
// untouched, and nothing recorded while not recording; at the end the record
// file must hold exactly the records of the lines handled while recording.
//
// The exports contain any exception; here one escapes and is a finding, since
// it would have abandoned a step. On the sanitizer build every host byte the
// plug-in may not touch is poisoned or lies outside its heap block: the comment
// record beyond the first 25 bytes of the name and its unread gaps, the raw
// text past its NUL, the line past its 24 bytes, host strings past their
// length, the guard words around the parameters.
//
// Input: a sequence of operations, read from the front; missing bytes read as 0.
//   op byte % 16: 0 title reset, 1-7 comment, 8-14 event command line, 15 exit
//   comment:  name (byte % 10: 0-7 a command, 8 a command changed by one byte,
//             9 any name of byte % 200 bytes), parameter count (byte % 4: 0, 1, 2
//             or 4 bytes), two numbers (Input::number), raw text (byte bytes)
//   line:     code (byte % 4: a pass-over code, one byte, 4 bytes, 101), string
//             (byte % 4: null, byte bytes, 2-byte length % 4096, byte bytes),
//             parameter count (byte % 4: byte % 8, byte, 2 bytes % 2048, a
//             negative 4-byte count), values (byte % 3: from the input, a
//             pattern, one 4-byte value)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "engine/comment_commands.h"
#include "engine/overwrite.h"
#include "engine/plugin_state.h"
#include "engine/recorder.h"
#include "host/host_string.h"
#include "host/record_path.h"
#include "host/records.h"
#include "support/fake_host.h"
#include "support/temp_directory.h"  // readFileBytes

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QUILLMARK_POISON(p, n) __asan_poison_memory_region((p), (n))
#endif
#endif
#if !defined(QUILLMARK_POISON)
#define QUILLMARK_POISON(p, n) ((void)(p), (void)(n))
#endif

namespace quillmark {
namespace {

using testing::FakeHost;
using testing::HostRoutine;
using testing::HostRoutineCall;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) broken(what);
}

// The commands and the results the host sees for them; any other name answers true.
struct KnownCommand {
  std::string_view name;
  bool result;
};
constexpr std::array<KnownCommand, 8> kKnownCommands{{
    {"quillmark_append_string", true},
    {"quillmark_append_number", true},
    {"quillmark_add_param", false},
    {"quillmark_set_index", false},
    {"quillmark_clear_params", false},
    {"quillmark_start_record", false},
    {"quillmark_stop_record", false},
    {"quillmark_overwrite_next", false},
}};

const KnownCommand* knownCommand(std::string_view name) {
  for (const KnownCommand& command : kKnownCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::array<double, 16> kSpecialNumbers{
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    kInfinity,
    -kInfinity,
    0.0,
    -0.0,
    2147483647.0,
    2147483647.9,
    2147483648.0,
    -2147483648.0,
    -2147483648.9,
    -2147483649.0,
    1e300,
    -1e300,
    std::numeric_limits<double>::denorm_min(),
    -0.5,
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  std::string_view bytes(std::size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    const std::string_view out(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return out;
  }

  template <typename T>
  T value() {
    T out{};
    const std::string_view raw = bytes(sizeof out);
    std::memcpy(&out, raw.data(), raw.size());
    return out;
  }

  double number() {
    switch (byte() % 4) {
      case 0:
        return value<double>();
      case 1:
        return static_cast<double>(static_cast<std::int8_t>(byte()));
      case 2:
        return kSpecialNumbers[byte() % kSpecialNumbers.size()];
      default:
        return static_cast<double>(value<std::int32_t>()) + byte() / 256.0;
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What must not change when a comment is not a command.
struct PendingSnapshot {
  std::string pendingText;
  bool textPending;
  bool overwriteArmed;
  bool recording;
  std::int32_t nextIndex;
  std::vector<std::pair<std::int32_t, std::int32_t>> pendingParams;

  explicit PendingSnapshot(const PluginState& state)
      : pendingText(state.pendingText),
        textPending(state.textPending),
        overwriteArmed(state.overwriteArmed),
        recording(state.recording),
        nextIndex(state.nextIndex) {
    for (const ParamOverride& entry : state.pendingParams) {
      pendingParams.emplace_back(entry.index, entry.value);
    }
  }

  bool operator==(const PendingSnapshot&) const = default;
};

class Run {
 public:
  void operator()(Input& in) {
    while (!in.empty()) {
      const std::uint8_t op = in.byte() % 16;
      if (op == 0) {
        titleReset(state_);
        recording_ = false;
      } else if (op <= 7) {
        comment(in);
      } else if (op <= 14) {
        eventCommand(in);
      } else {
        onExit();
      }
      check(state_.recording == recording_, "recording follows the record commands");
    }
    onExit();
    const std::string file = testing::readFileBytes(kRecordFilePath);
    check(file == expectedRecord_, "the record file holds exactly the recorded lines");
    check(!expectedRecord_.empty() || !std::filesystem::exists(kRecordFilePath),
          "no record file without a recorded line");
  }

 private:
  // As onComment runs it.
  bool onComment(const char* rawText, const CommentData& data) {
    const CommentCommand* command = findCommentCommand(data);
    if (command == nullptr) return true;
    command->run(state_, rawText, data);
    return command->result;
  }

  // As onEventCommand runs it.
  bool onEventCommand(ScriptLine& line) {
    if (state_.overwriteArmed || state_.recording) {
      applyOverwrite(state_, line);
      recordLine(state_, line);
    }
    return true;
  }

  void onExit() {
    state_.recordFile.closeForGood();
    exited_ = true;
  }

  static std::string commandName(Input& in) {
    const std::uint8_t choice = in.byte() % 10;
    if (choice < 8) return std::string(kKnownCommands[choice].name);
    if (choice == 8) {
      std::string name(kKnownCommands[in.byte() % 8].name);
      const std::size_t at = in.byte() % (name.size() + 1);
      const std::uint8_t change = in.byte();
      switch (change % 4) {
        case 0:
          name.erase(at == name.size() ? at - 1 : at, 1);
          break;
        case 1:
          name.insert(at, 1, static_cast<char>(in.byte()));
          break;
        case 2:
          if (at < name.size()) name[at] = static_cast<char>(name[at] ^ 0x20);
          break;
        default:
          if (at < name.size()) name[at] = static_cast<char>(in.byte());
          break;
      }
      return name;
    }
    return std::string(in.bytes(in.byte() % CommentData::kCommandNameSize));
  }

  void comment(Input& in) {
    const std::string name = commandName(in);
    auto data = std::make_unique<CommentData>();
    std::memset(data.get(), 0xCC, sizeof(CommentData));
    std::memcpy(data->commandName, name.data(), name.size());
    data->commandName[name.size()] = '\0';
    switch (in.byte() % 4) {
      case 0:
        data->parameterCount = 0;
        break;
      case 1:
        data->parameterCount = 1;
        break;
      case 2:
        data->parameterCount = 2;
        break;
      default:
        data->parameterCount = in.value<std::int32_t>();
        break;
    }
    data->firstNumber = in.number();
    data->secondNumber = in.number();
    // The name's bytes beyond the 25 that matching reads, and the gaps nothing reads.
    auto* bytes = reinterpret_cast<char*>(data.get());
    QUILLMARK_POISON(bytes + 25, CommentData::kCommandNameSize - 25);
    QUILLMARK_POISON(bytes + offsetof(CommentData, unread204), sizeof data->unread204);
    QUILLMARK_POISON(bytes + offsetof(CommentData, unread224), sizeof data->unread224);

    const std::string_view text = in.bytes(in.byte());
    auto rawText = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(rawText.get(), text.data(), text.size());
    rawText[text.size()] = '\0';

    const std::string_view selected(name.c_str());  // up to the first NUL, as the host's name
    const PendingSnapshot before(state_);
    const std::size_t callsBefore = host_.calls().size();
    const auto positionBefore = state_.recordFile.position();

    const bool result = onComment(rawText.get(), *data);

    const KnownCommand* known = knownCommand(selected);
    check(result == (known == nullptr || known->result), "the result is fixed per command");
    if (selected == "quillmark_start_record") recording_ = true;
    if (selected == "quillmark_stop_record") recording_ = false;
    if (known == nullptr) {
      check(PendingSnapshot(state_) == before, "a name that is no command changes nothing");
    }
    check(host_.calls().size() == callsBefore, "a comment never calls the host");
    check(state_.recordFile.position() == positionBefore, "a comment records nothing");
  }

  ScriptLine makeLine(Input& in) {
    ScriptLine line{};
    line.untouched0 = 0x11111111u;
    line.untouched8 = 0x88888888u;
    switch (in.byte() % 4) {
      case 0:
        line.code = passOverCodes[in.byte() % passOverCodes.size()];
        break;
      case 1:
        line.code = in.byte();
        break;
      case 2:
        line.code = in.value<std::int32_t>();
        break;
      default:
        line.code = 101;
        break;
    }
    switch (in.byte() % 4) {
      case 0:
        line.stringParameter = 0;
        break;
      case 2:
        line.stringParameter = host_.makeString(in.bytes(in.value<std::uint16_t>() % 4096), false);
        break;
      default:
        line.stringParameter = host_.makeString(in.bytes(in.byte()), false);
        break;
    }
    std::size_t entries = 0;
    switch (in.byte() % 4) {
      case 0:
        entries = in.byte() % 8;
        break;
      case 1:
        entries = in.byte();
        break;
      case 2:
        entries = in.value<std::uint16_t>() % 2048;
        break;
      default:
        // A negative count: the line has no numeric parameters.
        line.parameterCount = static_cast<std::int32_t>(in.value<std::uint32_t>() | 0x80000000u);
        break;
    }
    std::vector<std::int32_t> values(entries);
    const std::uint8_t fill = in.byte() % 3;
    const auto constant = fill == 2 ? in.value<std::int32_t>() : 0;
    for (std::size_t i = 0; i < entries; ++i) {
      if (fill == 0) values[i] = in.value<std::int32_t>();
      if (fill == 1) values[i] = static_cast<std::int32_t>(i * 2654435761u);
      if (fill == 2) values[i] = constant;
    }
    if (line.parameterCount >= 0) line.parameterCount = static_cast<std::int32_t>(entries);
    line.parameters = host_.makeParameters(values);
    entries_ = values;
    return line;
  }

  void eventCommand(Input& in) {
    // The line itself lives on the heap, exactly its 24 bytes.
    auto line = std::make_unique<ScriptLine>(makeLine(in));
    const ScriptLine before = *line;
    const std::string textBefore = readHostString(line->stringParameter);
    const PendingSnapshot pending(state_);
    const bool applies =
        state_.overwriteArmed &&
        std::find(passOverCodes.begin(), passOverCodes.end(), line->code) == passOverCodes.end();
    std::vector<std::int32_t> expected = entries_;
    if (applies) {
      for (const auto& [index, value] : pending.pendingParams) {
        if (index >= 1 && index <= line->parameterCount) {
          expected[static_cast<std::size_t>(index - 1)] = value;
        }
      }
    }
    const std::size_t callsBefore = host_.calls().size();
    const auto positionBefore = state_.recordFile.position();

    check(onEventCommand(*line), "onEventCommand answers true");

    check(line->untouched0 == before.untouched0 && line->untouched8 == before.untouched8,
          "bytes 0-3 and 8-11 of the line are untouched");
    check(line->code == before.code && line->parameterCount == before.parameterCount &&
              line->parameters == before.parameters,
          "code, parameter count and the parameters pointer are unchanged");
    check(host_.guardsIntact(line->parameters, entries_.size()),
          "nothing is written outside the parameter entries");
    check(std::equal(expected.begin(), expected.end(),
                     hostPointer<const std::int32_t>(line->parameters)),
          "the entries hold the queued values in range, the others their own");
    checkStringField(*line, before.stringParameter, textBefore, callsBefore, applies, pending);
    if (applies) {
      check(!state_.overwriteArmed && !state_.textPending && state_.pendingText.empty() &&
                state_.pendingParams.empty() && state_.nextIndex == kNextIndexAtReset,
            "an applied overwrite clears what was pending");
      check(state_.recording == pending.recording, "an overwrite leaves recording alone");
    } else {
      check(PendingSnapshot(state_) == pending, "a line that is not overwritten changes nothing");
    }
    if (recording_ && !exited_) {
      formatRecord(*line, expectedRecord_);
      check(state_.recordFile.good(), "recording works on a working disk");
    } else {
      check(state_.recordFile.position() == positionBefore,
            "nothing is recorded while not recording");
    }
  }

  void checkStringField(const ScriptLine& line, HostAddress fieldBefore,
                        const std::string& textBefore, std::size_t callsBefore, bool applies,
                        const PendingSnapshot& pending) {
    const std::vector<HostRoutineCall>& calls = host_.calls();
    for (std::size_t i = callsBefore; i < calls.size(); ++i) {
      check(calls[i].field == &line.stringParameter, "the host routines get the line's field");
    }
    if (!applies || !pending.textPending) {
      check(calls.size() == callsBefore, "the string is left alone");
      check(line.stringParameter == fieldBefore, "the string field is left alone");
      check(readHostString(line.stringParameter) == textBefore, "the string is left alone");
      return;
    }
    std::size_t next = callsBefore;
    if (fieldBefore != 0) {
      check(next < calls.size() && calls[next].routine == HostRoutine::release &&
                calls[next].fieldBefore == fieldBefore,
            "a held string is released first");
      ++next;
    }
    if (!pending.pendingText.empty()) {
      check(next < calls.size() && calls[next].routine == HostRoutine::set &&
                calls[next].fieldBefore == 0 && calls[next].bytes == pending.pendingText &&
                calls[next].count == static_cast<std::int32_t>(pending.pendingText.size()),
            "the pending text is set into an empty field");
      ++next;
    }
    check(next == calls.size(), "each routine at most once");
    check(readHostString(line.stringParameter) == pending.pendingText,
          "the field holds the pending text");
    check(pending.pendingText.empty() == (line.stringParameter == 0),
          "only the empty text leaves the field null");
  }

  FakeHost& host_ = FakeHost::instance();
  PluginState state_;
  bool recording_ = false;
  bool exited_ = false;
  std::string expectedRecord_;
  std::vector<std::int32_t> entries_;
};

}  // namespace
}  // namespace quillmark

namespace {

// Each process records into a folder of its own, so that parallel runs (-fork,
// -jobs) never share a record file. Only the input runs there: libFuzzer reads
// and writes its files from the folder it was started in, except the crash
// artifact, which scripts/fuzz names with an absolute -artifact_prefix.
std::filesystem::path startFolder;
std::filesystem::path recordFolder;

void removeRecordFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(recordFolder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  startFolder = std::filesystem::current_path();
  recordFolder =
      std::filesystem::temp_directory_path() / ("quillmark-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(recordFolder / "DynPlugins");
  std::atexit(removeRecordFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::current_path(recordFolder);
  quillmark::testing::FakeHost::instance().reset();
  std::filesystem::remove(quillmark::kRecordFilePath);
  quillmark::Input in(data, size);
  quillmark::Run()(in);
  std::filesystem::current_path(startFolder);
  return 0;
}
