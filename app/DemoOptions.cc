/*
 * Turns the environment and the argument list into one DemoOptions value. The environment is read
 * first and the flags are then applied from left to right, so a repeated flag overrides the
 * earlier one. The first bad flag or value stops the parse with a message in *error and nullopt,
 * so a caller gets either a complete set of options or none. Numbers go through ParseNumber, which
 * holds the range checks.
 */
#include "app/DemoOptions.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/RTCMainViewController.h"
#include "sdk/MirelRtcRoom/message/RtcLogInfoReporter.h"

namespace {

// Accepts only text that is a decimal number from start to end: "80x" fails because parsing stops
// before the end, and empty text or overflow fails through ec. *out is written only on success.
bool ParseNumber(const std::string& text, long min, long max, long* out) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return false;
  *out = value;
  return true;
}

// Port 0 is refused, and the upper limit of 65535 makes the narrowing cast lossless.
bool ParsePort(const std::string& text, uint16_t* port) {
  long value;
  if (!ParseNumber(text, 1, 65535, &value)) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

const char* DemoOptions::usage() {
  return "usage: mirel_demo [--server HOST[:PORT]] [--port N] [--room NAME] [--user ID] [--watch]\n"
         "                  [--headless] [--seconds N] [--appid ID] [--token TOKEN] [--size WxH]\n"
         "                  [--report] [--collector http://HOST:PORT] [--log-upload http://HOST:PORT]\n"
         "                  [--carrier websocket|quic|kcp] [--pruned] [--kcp-keys FILE] [--ca FILE]\n";
}

std::optional<DemoOptions> DemoOptions::parse(int argc, const char* const* argv, std::string* error) {
  DemoOptions o;
  // A variable that is set but empty still replaces the default, since only a null pointer means
  // unset.
  if (const char* v = std::getenv("MIREL_APP_ID")) o.config.appId = v;
  if (const char* v = std::getenv("MIREL_TOKEN")) o.config.tokenStr = v;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    // Takes the next argument as the flag's value and moves i past it, so the loop doesn't read it
    // as a flag. Whatever follows is taken, even text that starts with dashes.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = flag + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (flag == "--headless") {
      o.app.headless = true;
    } else if (flag == "--report") {
      o.config.reportRemoteVideo = true;
    } else if (flag == "--watch") {
      o.watch = true;
    } else if (flag == "--pruned") {
      o.config.pruned = true;
    } else if (flag == "--carrier") {
      if (!value(&v)) return std::nullopt;
      if (v == "websocket") {
        o.config.carrier = 0;
      } else if (v == "quic") {
        o.config.carrier = 1;
      } else if (v == "kcp") {
        o.config.carrier = 2;
      } else {
        *error = "bad --carrier " + v + " (websocket, quic or kcp)";
        return std::nullopt;
      }
    } else if (flag == "--kcp-keys") {
      if (!value(&v)) return std::nullopt;
      std::ifstream in(v);
      std::vector<std::string> keys;
      // Blank lines and lines starting with # are skipped, and a trailing carriage return is
      // dropped so that files with Windows line ends give the same keys.
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') keys.push_back(line);
      }
      // A file that can't be opened fails on the first read without reaching end of file, so the
      // eof test reports it as well as a read that broke off.
      if (!in.eof() || keys.size() != 10) {
        *error = "--kcp-keys " + v + ": ten keys, one a line";
        return std::nullopt;
      }
      o.config.kcpKeys = std::move(keys);
    } else if (flag == "--ca") {
      if (!value(&v)) return std::nullopt;
      o.caFile = v;
    } else if (flag == "--server") {
      if (!value(&v)) return std::nullopt;
      // HOST, HOST:PORT or [V6]:PORT
      std::string host = v, port;
      // For [::1]:9000 the bracket closes at index 4, so the host is the three characters ::1 and
      // the port starts at index 6.
      if (!v.empty() && v[0] == '[') {
        size_t close = v.find(']');
        if (close == std::string::npos) { *error = "bad --server " + v; return std::nullopt; }
        host = v.substr(1, close - 1);
        if (close + 1 < v.size()) {
          if (v[close + 1] != ':') { *error = "bad --server " + v; return std::nullopt; }
          port = v.substr(close + 2);
        }
      } else if (size_t colon = v.find(':'); colon != std::string::npos && v.find(':', colon + 1) == std::string::npos) {
        host = v.substr(0, colon);
        port = v.substr(colon + 1);
      }
      // These characters would end or split the host part once signalUrl() puts it into a URL.
      if (host.empty() || host.find_first_of("/?#@ ") != std::string::npos) {
        *error = "bad --server host " + v;
        return std::nullopt;
      }
      o.config.serverHost = host;
      // Without a port the current one stays, be it the default or one from an earlier --port.
      if (!port.empty() && !ParsePort(port, &o.config.serverPort)) {
        *error = "bad --server port " + v;
        return std::nullopt;
      }
    } else if (flag == "--collector") {
      if (!value(&v)) return std::nullopt;
      auto base = RtcLogInfoReporter::normalizedCollectorURL(v);
      if (!base) { *error = "bad --collector " + v; return std::nullopt; }
      o.config.collectorUrl = *base;
    } else if (flag == "--log-upload") {
      if (!value(&v)) return std::nullopt;
      if (v.rfind("http://", 0) != 0 || v.size() == 7) { *error = "bad --log-upload " + v; return std::nullopt; }
      o.config.logUploadUrl = v;
    } else if (flag == "--port") {
      if (!value(&v)) return std::nullopt;
      if (!ParsePort(v, &o.config.serverPort)) { *error = "bad --port " + v; return std::nullopt; }
    } else if (flag == "--room") {
      if (!value(&v)) return std::nullopt;
      o.room = v;
    } else if (flag == "--user") {
      if (!value(&v)) return std::nullopt;
      // The same test as on the first screen, so a user id accepted here is not turned down when
      // the call starts by itself.
      if (!RTCMainViewController::isValidUserId(v)) { *error = "--user must be a number: " + v; return std::nullopt; }
      o.user = v;
    } else if (flag == "--seconds") {
      if (!value(&v)) return std::nullopt;
      long s;
      if (!ParseNumber(v, 1, 86400, &s)) { *error = "bad --seconds " + v; return std::nullopt; }
      o.app.seconds = static_cast<double>(s);
    } else if (flag == "--appid") {
      if (!value(&o.config.appId)) return std::nullopt;
    } else if (flag == "--token") {
      if (!value(&o.config.tokenStr)) return std::nullopt;
    } else if (flag == "--size") {
      if (!value(&v)) return std::nullopt;
      size_t x = v.find('x');
      long w, h;
      // For 800x600 the x is at index 3, giving 800 and 600. The npos test must come first, as
      // substr would otherwise work on a missing separator.
      if (x == std::string::npos || !ParseNumber(v.substr(0, x), 200, 4096, &w) ||
          !ParseNumber(v.substr(x + 1), 200, 4096, &h)) {
        *error = "bad --size " + v;
        return std::nullopt;
      }
      o.app.width = static_cast<int>(w);
      o.app.height = static_cast<int>(h);
    } else {
      *error = "unknown option " + flag;
      return std::nullopt;
    }
  }
  // Set after the loop so that the place of --headless among the flags doesn't matter.
  if (o.app.headless) o.app.framesPerSecond = 15;
  return o;
}
