/*
 * Forks a command with its standard streams on two pipes, so a test can feed it text and search
 * what it prints. Output piles up in one buffer: Drain moves bytes from the pipe into it, and Find
 * looks only at that buffer, so a caller has to drain before it searches.
 */
#pragma once

// A child process with pipes on stdin and stdout (stderr joins stdout), killed at destruction.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dtls_interop {

class PipedProcess {
 public:
  explicit PipedProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(in[0]), close(in[1]), close(out[0]), close(out[1]);
      // A process group of its own lets the destructor's kill(-pid_) reach the child's descendants
      // as well.
      setpgid(0, 0);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      // Reached only if execvp fails; _exit skips the exit handlers and stdio buffers copied from
      // the parent.
      _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, Drain could never see EOF.
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
  }
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;
  ~PipedProcess() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }

  int stdout_fd() const { return out_; }
  void Write(const std::string& s) { (void)!write(in_, s.data(), s.size()); }

  // Takes whatever the child printed so far; false at EOF.
  bool Drain() {
    char chunk[4096];
    while (true) {
      ssize_t n = read(out_, chunk, sizeof(chunk));
      if (n > 0) {
        output_.append(chunk, static_cast<size_t>(n));
        continue;
      }
      // A negative n, such as EAGAIN on an empty pipe, still returns true.
      return !(n == 0);
    }
  }
  const std::string& output() const { return output_; }

  // The rest of the first output line that starts (after spaces) with `prefix`.
  std::optional<std::string> Find(const std::string& prefix) const {
    size_t pos = 0;
    while (pos < output_.size()) {
      size_t end = output_.find('\n', pos);
      if (end == std::string::npos) break;  // only whole lines
      std::string line = output_.substr(pos, end - pos);
      size_t start = line.find_first_not_of(' ');
      // With prefix "port " the line "  port 4433" yields "4433".
      if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0)
        return line.substr(start + prefix.size());
      pos = end + 1;
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string output_;
};

}  // namespace dtls_interop
