/*
 * Runs a program with its stdout on a pipe and hands the output to the test one line at a time.
 * ReadLine keeps bytes past the returned line in a buffer for the next call, and WaitFor is built
 * on it. Kill ends the process and closes the pipe; the destructor calls it, so no child outlives
 * its object.
 */
#pragma once

// A child process for tests: started with argv, its stdout read line by line, killed at destruction.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      // Its own process group lets Kill reach processes that the child starts as well.
      setpgid(0, 0);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      // Reached only if execvp fails. _exit leaves out the exit handlers and stdio buffers copied
      // from the parent.
      _exit(127);
    }
    // While the parent held a write end, reading would never report EOF after the child ends.
    close(out[1]);
    out_ = out[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Kill(); }

  bool running() const { return pid_ > 0; }

  // Next line of the child's stdout, or nothing at EOF or after the time-out.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      // Worked out anew on each pass, so output trickling in does not extend the time-out. A line
      // already buffered is returned before the time is looked at.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || out_ < 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t n = read(out_, chunk, sizeof(chunk));
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Reads lines until one starts with `prefix`; returns the rest of that line.
  std::optional<std::string> WaitFor(const std::string& prefix,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // One deadline covers all the lines read. Lines without the prefix are dropped; with prefix
    // "PORT ", the line "PORT 8080" gives "8080".
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto line = ReadLine(left);
      if (!line) return std::nullopt;
      if (line->rfind(prefix, 0) == 0) return line->substr(prefix.size());
    }
  }

  void Kill() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      // Signals the process directly too, in case it has not yet moved into its own group.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      // Makes a second Kill do nothing, so a process id that the system has reused is not
      // signalled.
      pid_ = -1;
    }
    if (out_ >= 0) {
      close(out_);
      out_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace testing_support
