// Where the record file lives: in the folder DynPlugins, relative to the
// host process's current directory, with the platform's path separator. The
// plug-in never creates the folder. The build reads the two names from the
// macros below as well, so that every tool asks this file.
#pragma once

#define QUILLMARK_RECORD_FOLDER "DynPlugins"
#define QUILLMARK_RECORD_FILE_NAME "QuillmarkRecord.txt"

namespace quillmark {

inline constexpr const char* kRecordFolder = QUILLMARK_RECORD_FOLDER;

#if defined(_WIN32)
inline constexpr const char* kRecordFilePath =
    QUILLMARK_RECORD_FOLDER "\\" QUILLMARK_RECORD_FILE_NAME;
#else
inline constexpr const char* kRecordFilePath =
    QUILLMARK_RECORD_FOLDER "/" QUILLMARK_RECORD_FILE_NAME;
#endif

}  // namespace quillmark
