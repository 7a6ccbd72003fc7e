// Where the record file lives: in its folder, relative to the host process's
// current directory, with the platform's path separator. The plug-in never
// creates the folder. The build defines the two names (cmake/RecordPath.cmake,
// their one home) as QUILLMARK_RECORD_FOLDER and QUILLMARK_RECORD_FILE_NAME,
// string literals, for every target that links quillmark_core.
#pragma once

#if !defined(QUILLMARK_RECORD_FOLDER) || !defined(QUILLMARK_RECORD_FILE_NAME)
#error "the build defines QUILLMARK_RECORD_FOLDER and QUILLMARK_RECORD_FILE_NAME"
#endif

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
