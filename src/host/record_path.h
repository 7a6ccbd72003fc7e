// Where the record file lives: in the folder DynPlugins, relative to the
// host process's current directory, with the platform's path separator. The
// plug-in never creates the folder.
#pragma once

namespace quillmark {

#if defined(_WIN32)
inline constexpr const char* kRecordFilePath = "DynPlugins\\QuillmarkRecord.txt";
#else
inline constexpr const char* kRecordFilePath = "DynPlugins/QuillmarkRecord.txt";
#endif

}  // namespace quillmark
