// The record file's stream and what the recorder keeps with it.
#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>

namespace quillmark {

// Relative to the host process's current directory; the plug-in never creates
// the folder.
#if defined(_WIN32)
inline constexpr const char* kRecordFilePath = "DynPlugins\\QuillmarkRecord.txt";
#else
inline constexpr const char* kRecordFilePath = "DynPlugins/QuillmarkRecord.txt";
#endif

inline constexpr std::size_t kRecordStreamBufferSize = 64 * 1024;

struct RecordFile {
  // Declared before the stream so that it outlives the stream's last write-out.
  std::unique_ptr<char[]> streamBuffer;
  std::ofstream stream;
  std::string record;  // the buffer each record is formatted in, reused: nothing allocated per line
  bool closedByExit = false;  // after onExit the file is never opened again
};

// Writes out what is buffered and closes the file. With no file open, or when
// writing out or closing fails, the stream's failed state is set. Used by onExit.
void closeRecordFile(RecordFile& file);

}  // namespace quillmark
