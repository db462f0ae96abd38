/*
 * Runs a script as a child process with pipes on both its stdin and stdout. Send writes one
 * command, while WaitFor and Count call Pump, which drains the pipe and appends parsed events to a
 * list that is never trimmed. Waits therefore also match events that came before the call. There
 * is no background reader and no lock, so one thread should use an object, and output is collected
 * only during those calls.
 */
#pragma once

// A scripted WebRTC peer (chromium_peer.py: headless Chromium; aiortc_peer.py: aiortc): JSON commands
// in, JSON events out, one a line.

#include <fcntl.h>
#include <json/json.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class ScriptedPeer {
 public:
  explicit ScriptedPeer(const std::string& script) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]), close(in[1]), close(out[0]), close(out[1]);
      // The destructor signals this whole group, which includes a browser the script started
      // there.
      setpgid(0, 0);
      if (script.size() > 3 && script.compare(script.size() - 3, 3, ".sh") == 0) {
        execl("/bin/sh", "sh", script.c_str(), static_cast<char*>(nullptr));
      } else {
        execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    // Pump reads until nothing is left, so the read end must not block on an empty pipe.
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
  }
  ~ScriptedPeer() {
    if (in_ >= 0) close(in_);  // the script stops the browser at EOF
    if (pid_ > 0) {
      // Gives the script up to 100 times 20 ms, about two seconds, to exit after EOF. The group is
      // killed in either case, to end processes the script left behind.
      for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  void Send(const Json::Value& command) {
    // FastWriter ends its output with a newline, which makes each command exactly one line.
    std::string s = Json::FastWriter().write(command);
    (void)!write(in_, s.data(), s.size());
  }

  // Reads events until one matches; every event read is kept in events().
  std::optional<Json::Value> WaitFor(const std::function<bool(const Json::Value&)>& match, int seconds = 30) {
    for (size_t i = seen_; i < events_.size(); ++i)
      if (match(events_[i])) return events_[i];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      // Remembers the old size so that only events added by this Pump are tested; the earlier ones
      // were checked already.
      size_t before = events_.size();
      Pump();
      for (size_t i = before; i < events_.size(); ++i)
        if (match(events_[i])) return events_[i];
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
  std::optional<Json::Value> WaitEvent(const std::string& name, int seconds = 30) {
    return WaitFor([&](const Json::Value& e) { return e["event"].asString() == name; }, seconds);
  }
  // Sends a command and waits for its reply: the first `reply` event after every one already read
  // (WaitEvent returns the first ever; use this for repeated replies such as "stats").
  std::optional<Json::Value> Request(const Json::Value& command, const std::string& reply, int seconds = 30) {
    // With two earlier "stats" replies, skip is 2: they count it down to 0 and the third one
    // matches. Other events leave it alone because && stops at the name. Count pumps first, so
    // replies still waiting in the pipe are skipped too.
    size_t skip = Count([&](const Json::Value& e) { return e["event"].asString() == reply; });
    Send(command);
    return WaitFor([&](const Json::Value& e) { return e["event"].asString() == reply && skip-- == 0; },
                   seconds);
  }
  size_t Count(const std::function<bool(const Json::Value&)>& match) {
    Pump();
    size_t n = 0;
    for (const auto& e : events_) n += match(e) ? 1 : 0;
    return n;
  }
  std::string Transcript() const {
    std::string s;
    for (const auto& e : events_) s += Json::FastWriter().write(e);
    return s.substr(0, 4000);
  }

 private:
  // Takes whatever is available and returns without waiting. A line that has only partly arrived
  // stays in buffer_ until a later call completes it.
  void Pump() {
    char chunk[8192];
    ssize_t n;
    while ((n = read(out_, chunk, sizeof(chunk))) > 0) buffer_.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buffer_.find('\n')) != std::string::npos) {
      Json::Value v;
      // Lines that do not parse as JSON are discarded, so other output of the script does no harm.
      if (Json::Reader().parse(buffer_.substr(0, nl), v)) events_.push_back(v);
      buffer_.erase(0, nl + 1);
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  std::vector<Json::Value> events_;
  size_t seen_ = 0;
};

using ChromiumPeer = ScriptedPeer;

}  // namespace test_support
