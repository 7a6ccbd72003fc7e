// The harness as a child process on Linux: fork and exec, a pipe, signals.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/tools/harness/child_process.h"

namespace quillmark::harness::testing {

std::vector<Interrupt> platformInterrupts() {
  // Each status is 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives 143 and SIGHUP
  // 1 gives 129.
  return {{"SIGINT", 130, SIGINT}, {"SIGTERM", 143, SIGTERM}, {"SIGHUP", 129, SIGHUP}};
}

struct Child::Handles {
  pid_t pid = -1;
  int output = -1;
};

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& folder, const std::filesystem::path& temp,
             const std::filesystem::path& errors)
    : handles_(std::make_unique<Handles>()) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // argv points into the strings held by all, which stay alive through execv. argv is built before
  // fork, so the child only redirects and execs.
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("no fork");
  if (pid == 0) {
    const int errorsFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard output goes to the pipe's write end and error output to the file. Both original
    // pipe descriptors are then closed, so descriptor 1 is the child's only write end.
    dup2(pipeEnds[1], 1);
    dup2(errorsFile, 2);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    // 126 means the folder could not be entered, and 127 means exec failed. These are the shell's
    // conventions for those cases.
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TMPDIR", temp.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its write end so that reads see end of file once the child's last write end
  // is gone.
  close(pipeEnds[1]);
  handles_->pid = pid;
  handles_->output = pipeEnds[0];
}

Child::~Child() {
  if (handles_->output >= 0) close(handles_->output);
  // A child that was never waited for is killed and reaped here. wait sets pid to -1, which skips
  // this.
  if (handles_->pid > 0) {
    ::kill(handles_->pid, SIGKILL);
    waitpid(handles_->pid, nullptr, 0);
  }
}

std::string Child::readSome() {
  char buffer[4096];
  const ssize_t size = read(handles_->output, buffer, sizeof buffer);
  // read gives 0 at end of file and -1 on error, and both become an empty string. readRest takes
  // that as the end of the output.
  return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
}

std::string Child::readRest() {
  std::string all;
  for (std::string piece; !(piece = readSome()).empty();) all += piece;
  return all;
}

void Child::closeOutput() {
  close(handles_->output);
  // After this, readSome reads from -1 and returns empty, and the child's writes to the pipe fail.
  handles_->output = -1;
}

void Child::kill() {
  ::kill(handles_->pid, SIGKILL);
}

bool Child::interrupt(const Interrupt& how) {
  return ::kill(handles_->pid, how.code) == 0;
}

std::int64_t Child::wait() {
  int status = 0;
  waitpid(handles_->pid, &status, 0);
  handles_->pid = -1;
  // A normal exit gives its code, and a signal gives its negated number, so SIGKILL gives -9.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace quillmark::harness::testing
