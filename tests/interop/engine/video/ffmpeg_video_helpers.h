#pragma once

// Running ffmpeg/ffprobe as a peer or an oracle, and the bits of RTP and UDP the tests need.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace webrtc::test {

inline std::string TestTempDir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(MRTC_BINARY_DIR) / "test_tmp" / "video" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// Runs a shell command to completion; its stdout and stderr together.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A command running beside the test; killed (by its own process group) if still running at
// destruction.
class Subprocess {
 public:
  Subprocess(const std::string& command, const std::string& log_path) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Subprocess() {
    if (pid_ > 0 && !exited_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() {
    if (exited_) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !exited_;
  }
  // The exit code, or -1 after a time-out (the process is then killed).
  int Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exited_ = true;
        return -1;
      }
      // The child has no descriptor to wait on; poll its state briefly.
      poll(nullptr, 0, 10);
    }
    return exit_code_;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
};

// A UDP socket on 127.0.0.1.
class UdpSocket {
 public:
  explicit UdpSocket(uint16_t port = 0) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    // ffmpeg sends a whole stream in a burst: room for all of it (beyond rmem_max where the
    // test may, as root in its namespace).
    int size = 8 << 20;
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size)) != 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  }
  ~UdpSocket() { close(fd_); }
  uint16_t port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
  }
  // One datagram, or false after `timeout_ms` without one.
  bool Receive(std::vector<uint8_t>* datagram, int timeout_ms) {
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0) return false;
    datagram->resize(65536);
    ssize_t n = recv(fd_, datagram->data(), datagram->size(), 0);
    if (n < 0) return false;
    datagram->resize(static_cast<size_t>(n));
    return true;
  }
  void SendTo(uint16_t port, const std::vector<uint8_t>& datagram) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&addr),
           sizeof(addr));
  }

 private:
  int fd_;
};

// A free UDP port on loopback for a peer that insists on its own (ffmpeg reading an SDP):
// bound and released, also checking that port + 1 (its RTCP) is free.
inline uint16_t PickFreeUdpPortPair() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    UdpSocket probe;
    uint16_t port = probe.port();
    if (port % 2 != 0 || port > 65000) continue;
    UdpSocket rtcp(static_cast<uint16_t>(port + 1));
    if (rtcp.port() == port + 1) return port;
  }
  return 0;
}

// True once some process has a UDP socket bound to `port` (polling /proc/net/udp).
inline bool WaitForUdpPortBound(uint16_t port, std::chrono::milliseconds timeout) {
  char needle[16];
  std::snprintf(needle, sizeof(needle), ":%04X ", port);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);
    while (std::getline(udp, line)) {
      // "sl local_address rem_address ...": the local address is the second column.
      std::istringstream fields(line);
      std::string sl, local;
      fields >> sl >> local;
      if ((local + " ").find(needle) != std::string::npos) return true;
    }
    poll(nullptr, 0, 10);
  }
  return false;
}

// True once the UDP socket bound to `port` has no datagram waiting (rx_queue of /proc/net/udp).
inline bool WaitForUdpQueueDrained(uint16_t port, std::chrono::milliseconds timeout) {
  char needle[16];
  std::snprintf(needle, sizeof(needle), ":%04X", port);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);
    bool pending = false;
    while (std::getline(udp, line)) {
      std::istringstream fields(line);
      std::string sl, local, remote, state, queues;
      fields >> sl >> local >> remote >> state >> queues;
      if (local.size() < 5 || local.substr(local.size() - 5) != needle) continue;
      // "tx_queue:rx_queue" in hex.
      pending = std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16) != 0;
    }
    if (!pending) return true;
    poll(nullptr, 0, 5);
  }
  return false;
}

struct RtpPacket {
  uint16_t sequence_number = 0;
  uint32_t timestamp = 0;
  bool marker = false;
  uint8_t payload_type = 0;
  std::vector<uint8_t> payload;
};

// RFC 3550 5.1 fixed header, with CSRCs, an extension and padding skipped.
inline bool ParseRtp(const std::vector<uint8_t>& data, RtpPacket* packet) {
  if (data.size() < 12 || (data[0] >> 6) != 2) return false;
  const size_t csrcs = data[0] & 0x0F;
  size_t offset = 12 + 4 * csrcs;
  if (data.size() < offset) return false;
  if (data[0] & 0x10) {
    if (data.size() < offset + 4) return false;
    size_t words = (size_t{data[offset + 2]} << 8) | data[offset + 3];
    offset += 4 + 4 * words;
    if (data.size() < offset) return false;
  }
  size_t end = data.size();
  if (data[0] & 0x20) {
    if (data.back() > end - offset) return false;
    end -= data.back();
  }
  packet->marker = (data[1] & 0x80) != 0;
  packet->payload_type = data[1] & 0x7F;
  packet->sequence_number = static_cast<uint16_t>((data[2] << 8) | data[3]);
  packet->timestamp = (uint32_t{data[4]} << 24) | (uint32_t{data[5]} << 16) |
                      (uint32_t{data[6]} << 8) | data[7];
  packet->payload.assign(data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(end));
  return true;
}

inline std::vector<uint8_t> BuildRtp(uint8_t payload_type, bool marker, uint16_t sequence_number,
                                     uint32_t timestamp, uint32_t ssrc,
                                     const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> packet = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | payload_type),
                                 static_cast<uint8_t>(sequence_number >> 8),
                                 static_cast<uint8_t>(sequence_number),
                                 static_cast<uint8_t>(timestamp >> 24),
                                 static_cast<uint8_t>(timestamp >> 16),
                                 static_cast<uint8_t>(timestamp >> 8),
                                 static_cast<uint8_t>(timestamp),
                                 static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                                 static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

// RFC 3550 6.6: BYE for one source, with a reason (ffmpeg ignores RTCP under 12 bytes).
inline std::vector<uint8_t> BuildRtcpBye(uint32_t ssrc) {
  return {0x81, 203, 0x00, 0x02, static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
          static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc), 3, 'e', 'n', 'd'};
}

// The syntax elements trace_headers prints, one map per parameter-set NAL unit:
//   "[trace_headers @ 0x..] 120         sps_seq_parameter_set_id     1 = 0"
struct TracedUnit {
  std::string kind;                        // "Sequence Parameter Set", ...
  std::map<std::string, int64_t> values;   // element name -> value
  std::map<std::string, int64_t> positions;  // element name -> bit position in the NAL unit
};

inline std::vector<TracedUnit> TraceHeaders(const std::string& file) {
  std::string output;
  RunCommand("ffmpeg -hide_banner -nostdin -i '" + file +
                 "' -c copy -bsf:v trace_headers -f null -",
             &output);
  std::vector<TracedUnit> units;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t bracket = line.find("[trace_headers @");
    if (bracket == std::string::npos) continue;
    std::string rest = line.substr(line.find(']', bracket) + 1);
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    rest = rest.substr(start);
    if (rest.find("Parameter Set") != std::string::npos && rest.find('=') == std::string::npos) {
      units.push_back({rest, {}, {}});
      continue;
    }
    if (units.empty() || !std::isdigit(static_cast<unsigned char>(rest[0]))) continue;
    std::istringstream fields(rest);
    int64_t position;
    std::string name;
    fields >> position >> name;
    size_t equals = rest.rfind(" = ");
    if (equals == std::string::npos) continue;
    int64_t value = std::stoll(rest.substr(equals + 3));
    // Repeated names (a second SPS in the stream) keep their first value.
    units.back().values.emplace(name, value);
    units.back().positions.emplace(name, position);
  }
  return units;
}

}  // namespace webrtc::test
