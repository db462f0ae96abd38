#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// The kcp-go peer, built offline from Debian's packaged sources into the build tree on first use.
inline std::string KcpGoPeerBinary() {
  static std::string path = [] {
    std::string dir = std::string(MRTC_BINARY_DIR) + "/kcpgo";
    std::string bin = dir + "/kcpgo_peer";
    // Test programs run side by side: build to a file of our own, then rename it into place.
    std::string tmp = bin + "." + std::to_string(getpid());
    std::string cmd = "mkdir -p " + dir + " && cd " + dir + " && GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE=" +
                      dir + "/gocache GOFLAGS= go build -o " + tmp + " " + MRTC_SOURCE_DIR +
                      "/tests/interop/cindra_core/kcp/kcpgo_peer/main.go && mv -f " + tmp + " " + bin;
    return std::system(cmd.c_str()) == 0 ? bin : std::string();
  }();
  return path;
}

// A child process whose stdout is read line by line.
class GoPeerProcess {
 public:
  explicit GoPeerProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~GoPeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // The next line, or "" after timeout_ms.
  std::string ReadLine(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left > 0 ? left : 0) <= 0) {
        if (left <= 0) return "";
        continue;
      }
      char chunk[4096];
      ssize_t n = read(fd_, chunk, sizeof(chunk));
      if (n <= 0) return "";
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Waits for a line that starts with prefix.
  std::string WaitFor(const std::string& prefix, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      std::string line = ReadLine(100);
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
  }
  int Port(int timeout_ms = 5000) {
    std::string line = WaitFor("PORT ", timeout_ms);
    return line.empty() ? 0 : std::atoi(line.c_str() + 5);
  }
  // Exit status, waiting up to timeout_ms; -1 if still running.
  int Wait(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      usleep(2000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buf_;
};

// Drops a random tenth of all UDP datagrams on lo (the test's own network namespace).
inline bool DropUdpShare(int percent) {
  std::string cmd = "nft add table inet kcploss && nft add chain inet kcploss out "
                    "'{ type filter hook output priority 0; }' && nft add rule inet kcploss out meta l4proto "
                    "udp numgen random mod 100 lt " +
                    std::to_string(percent) + " drop";
  return std::system(cmd.c_str()) == 0;
}
