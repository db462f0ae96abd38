// roomd: the loopback media service.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "server/bot/RoomdBot.h"
#include "server/collect/RoomdCollector.h"
#include "server/media/RoomdSfu.h"
#include "server/net/RoomdKcpEnvelope.h"
#include "server/net/RoomdServer.h"

namespace {

// A type the language lets a signal handler write. The handler does nothing else, and the orderly
// stop runs in main.
volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

// Returns the exit status for a bad command line, so that main can write "return usage()";
// failures during start-up return 1 instead.
int usage() {
  std::fprintf(stderr,
               "usage: roomd [--listen ADDR] [--port N] [--tls-cert PEM --tls-key PEM] [--quic-port N]\n"
               "             [--kcp-port N --kcp-keys FILE] [--media-port N] [--data-dir DIR]\n"
               "             [--session-timeout SECONDS] [--bot ROOM [--bot-app-id ID] [--bot-id N]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  RoomdServer::Options options;
  std::string dataDir = "roomd-data";
  std::string botRoom, botAppId = "app-1";
  int64_t botId = 9999;
  long mediaPort = 0;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    // Each flag takes a value, so a flag in last place is refused, which also keeps argv[++i]
    // below within range.
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (flag == "--listen") {
      options.listen = value;
    } else if (flag == "--port") {
      long port = std::strtol(value.c_str(), nullptr, 10);
      // The range test comes before the cast, which would otherwise wrap: 65536 would turn into
      // port 0.
      if (port < 0 || port > 65535) return usage();
      options.port = static_cast<uint16_t>(port);
    } else if (flag == "--quic-port") {
      long port = std::strtol(value.c_str(), nullptr, 10);
      if (port < 0 || port > 65535) return usage();
      options.quicPort = static_cast<int>(port);
    } else if (flag == "--kcp-port") {
      long port = std::strtol(value.c_str(), nullptr, 10);
      if (port < 0 || port > 65535) return usage();
      options.kcpPort = static_cast<int>(port);
    } else if (flag == "--media-port") {
      mediaPort = std::strtol(value.c_str(), nullptr, 10);
      if (mediaPort < 0 || mediaPort > 65535) return usage();
    } else if (flag == "--kcp-keys") {
      auto keys = RoomdKcpEnvelope::readKeyFile(value);
      // An envelope is built here only to test the keys, then dropped, so that a bad key file
      // stops the program before anything listens.
      if (!keys || !RoomdKcpEnvelope::make(*keys)) {
        std::fprintf(stderr, "roomd: %s: ten envelope keys of 1 to 32 characters, one a line\n", value.c_str());
        return 2;
      }
      options.kcpEnvelopeKeys = *keys;
    } else if (flag == "--tls-cert") {
      options.tlsCert = value;
    } else if (flag == "--tls-key") {
      options.tlsKey = value;
    } else if (flag == "--data-dir") {
      dataDir = value;
    } else if (flag == "--bot") {
      botRoom = value;
    } else if (flag == "--bot-app-id") {
      botAppId = value;
    } else if (flag == "--bot-id") {
      botId = std::strtoll(value.c_str(), nullptr, 10);
      if (botId <= 0) return usage();
    } else if (flag == "--session-timeout") {
      long seconds = std::strtol(value.c_str(), nullptr, 10);
      if (seconds <= 0) return usage();
      // Given in seconds, kept in milliseconds: 30 becomes 30000.
      options.core.sessionTimeoutMs = seconds * 1000;
    } else {
      return usage();
    }
  }
  // These tests wait until all flags are read, since flags may come in any order. Certificate and
  // key go together, QUIC needs both, and KCP needs its envelope keys; a port of 0 or more counts
  // as asked for.
  if (options.tlsCert.empty() != options.tlsKey.empty()) return usage();
  if (options.quicPort >= 0 && options.tlsCert.empty()) return usage();
  if (options.kcpPort >= 0 && options.kcpEnvelopeKeys.empty()) return usage();

  RoomdSfu::Options media;
  media.address = options.listen;
  media.mediaPort = static_cast<uint16_t>(mediaPort);
  auto sfu = std::make_shared<RoomdSfu>(media);
  RoomdServer server(options, sfu);
  auto collector = std::make_shared<RoomdCollector>(dataDir);
  // The handler holds its own reference to the collector, which therefore lives as long as the
  // server keeps the handler.
  server.setHttpHandler([collector](const RoomdServer::HttpRequest& request) { return collector->handle(request); });
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "roomd: %s\n", error.c_str());
    return 1;
  }
  // Made even when no room is given, so the shutdown below can call stop() without a test.
  auto bot = std::make_shared<RoomdBot>();
  if (!botRoom.empty()) {
    Json::Value streams(Json::arrayValue);
    // The signalling side and the forwarding unit are both told about the same tracks(), so the
    // mids announced to the room match those of the media.
    for (const auto& track : bot->tracks()) {
      Json::Value stream(Json::objectValue);
      stream["mid"] = track.mid;
      stream["type"] = track.kind;
      stream["description"] = track.kind;
      stream["active"] = true;
      streams.append(stream);
    }
    int64_t handle = 0;
    server.runSync([&](RoomdSignalCore& core) {
      // handle is filled through the reference and is tested right after the call, so the work
      // must be done when runSync() returns. 0 stands for a refused join.
      handle = core.addInternalPublisher(botAppId, botRoom, botId, "roomd-bot", streams);
    });
    if (handle == 0) {
      std::fprintf(stderr, "roomd: the bot cannot join %s\n", botRoom.c_str());
      return 1;
    }
    // The weak pointer avoids a cycle: the sinks below hold the forwarding unit, and a strong
    // pointer in its callback would let the two keep each other alive. A request that comes after
    // the bot is gone does nothing.
    sfu->addInternalPublisher(handle, bot->tracks(), [weak = std::weak_ptr<RoomdBot>(bot)](uint32_t) {
      if (auto b = weak.lock()) b->requestKeyFrame();
    });
    auto rtp = [sfu, handle](std::vector<uint8_t> packet) { sfu->injectRtp(handle, std::move(packet)); };
    auto rtcp = [sfu, handle](std::vector<uint8_t> packet) { sfu->injectRtcp(handle, std::move(packet)); };
    // Started last, once the handle is known to the forwarding unit, because each packet is
    // injected under that handle.
    if (!bot->start(rtp, &error, rtcp)) {
      std::fprintf(stderr, "roomd: bot: %s\n", error.c_str());
      return 1;
    }
  }
  if (sfu->mediaAddress().port() == 0) {
    std::fprintf(stderr, "roomd: the media port cannot be bound\n");
    return 1;
  }
  // The ports come from the server rather than from the options, so a caller can read here where
  // to connect.
  std::printf("PORT %u\n", static_cast<unsigned>(server.port()));
  if (server.quicPort()) std::printf("QUIC PORT %u\n", static_cast<unsigned>(server.quicPort()));
  if (server.kcpPort()) std::printf("KCP PORT %u\n", static_cast<unsigned>(server.kcpPort()));
  // Standard output into a pipe is buffered, and the process now only waits; without the flush a
  // parent reading these lines could wait for them indefinitely.
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (!stopRequested) pause();
  // The source of packets is stopped before the server.
  bot->stop();
  server.stop();
  return 0;
}
