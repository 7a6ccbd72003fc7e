// The record file format and its stream.
#include "engine/recorder.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/decimal.h"
#include "host/host_address.h"
#include "host/host_string.h"

namespace quillmark {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A record larger than this goes to the stream in pieces, so that a line with
// a huge parameter count never needs a huge buffer.
constexpr std::size_t kRecordSpill = 16 * 1024;

void appendWithLineEnds(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    if (lf == nullptr) {
      out.append(text);
      return;
    }
    const std::size_t before = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    out.append(text.data(), before);
    out.append(kLineEnd);
    text.remove_prefix(before + 1);
  }
}

void writeOut(std::ofstream& stream, std::string& record) {
  stream.write(record.data(), static_cast<std::streamsize>(record.size()));
  record.clear();
}

// Opens the file with truncation; the stream's state says whether it worked.
void openRecordFile(RecordFile& file) {
  if (!file.streamBuffer) file.streamBuffer = std::make_unique<char[]>(kRecordStreamBufferSize);
  file.stream.rdbuf()->pubsetbuf(file.streamBuffer.get(), kRecordStreamBufferSize);
  file.stream.open(kRecordFilePath, std::ios::out | std::ios::trunc | std::ios::binary);
}

void appendParameterLines(const ScriptLine& line, std::string& out, std::ofstream* spillTo) {
  const std::int32_t* parameters = hostPointer<const std::int32_t>(line.parameters);
  for (std::int32_t i = 1; i <= line.parameterCount; ++i) {
    appendDecimal(out, i);
    out.append(": ");
    appendDecimal(out, parameters[i - 1]);
    out.append(kLineEnd);
    if (spillTo != nullptr && out.size() >= kRecordSpill) writeOut(*spillTo, out);
    if (i == INT32_MAX) break;
  }
}

void formatRecord(const ScriptLine& line, std::string& out, std::ofstream* spillTo) {
  out.append("EventCommand type: ");
  appendDecimal(out, line.code);
  out.append(kLineEnd);
  out.append("String parameter: \"");
  appendWithLineEnds(out, hostStringView(line.stringParameter));
  out.append("\"");
  out.append(kLineEnd);
  out.append("Number parameters:");
  out.append(kLineEnd);
  appendParameterLines(line, out, spillTo);
  out.append(kLineEnd);
}

}  // namespace

void formatRecord(const ScriptLine& line, std::string& out) {
  formatRecord(line, out, nullptr);
}

void recordLine(PluginState& state, const ScriptLine& line) {
  if (!state.recording) return;
  RecordFile& file = state.recordFile;
  if (!file.stream.is_open()) {
    if (file.closedByExit) return;
    openRecordFile(file);
  }
  if (!file.stream.good()) return;
  file.record.clear();
  formatRecord(line, file.record, &file.stream);
  writeOut(file.stream, file.record);
}

void closeRecordFile(RecordFile& file) {
  file.stream.close();
  file.closedByExit = true;
}

}  // namespace quillmark
