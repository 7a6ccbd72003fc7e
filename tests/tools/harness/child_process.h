// The harness as a child process of a test, to be interrupted while it runs.
// One implementation per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillmark::harness::testing {

// A way to interrupt a run, and the exit status the platform's convention
// gives it.
struct Interrupt {
  std::string name;
  std::int64_t status;
  int code;  // the platform's: a signal, a console control event
};

// Every way this platform has that a test program can send.
std::vector<Interrupt> platformInterrupts();

class Child {
 public:
  // Starts program with arguments in folder, with the temporary folder (TMPDIR,
  // TEMP, TMP) set to temp; its output goes to a pipe read below, its error
  // output to the file errors.
  Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
        const std::filesystem::path& folder, const std::filesystem::path& temp,
        const std::filesystem::path& errors);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Blocks until some output has come or it ends; answers it. What is not
  // read is left in the pipe, which, once full, holds the child in its next
  // write.
  std::string readSome();
  // Reads to the end of the output.
  std::string readRest();
  // Closes the reading end of the output, as a reader that has read enough
  // does (| head).
  void closeOutput();
  // Answers whether it could be sent.
  bool interrupt(const Interrupt& how);
  // Ends it at once, as a crash or the task manager would.
  void kill();
  // Its exit status; on Linux, a process killed by a signal gives the
  // signal's negated number.
  std::int64_t wait();

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace quillmark::harness::testing
