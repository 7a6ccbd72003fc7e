# Where the plug-in writes its record file: the folder, relative to the host
# process's current directory, and the file's name in it. The one home of both
# names: the code receives them as compile definitions (src/host/record_path.h),
# the tests' CMake reads the variables, and scripts read
# QUILLMARK_RECORD_FILE from a build's CMakeCache.txt.
set(QUILLMARK_RECORD_FOLDER "DynPlugins")
set(QUILLMARK_RECORD_FILE_NAME "QuillmarkRecord.txt")
# The record file's path as scripts and tests name it, with a forward slash.
set(QUILLMARK_RECORD_FILE "${QUILLMARK_RECORD_FOLDER}/${QUILLMARK_RECORD_FILE_NAME}" CACHE INTERNAL "")
# The compile definitions that give the code both names.
set(QUILLMARK_RECORD_DEFINITIONS
  QUILLMARK_RECORD_FOLDER="${QUILLMARK_RECORD_FOLDER}"
  QUILLMARK_RECORD_FILE_NAME="${QUILLMARK_RECORD_FILE_NAME}")
