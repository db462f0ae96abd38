// roomd's forwarding unit under load on loopback: the synthetic participant's H.264 and Opus fanned
// out to engine clients (ICE, DTLS-SRTP, each counting the video frames it got whole). Prints the
// forwarding thread's CPU and the latency from injection to a client's decrypted packet.
//   1 publisher and 20 subscribers; then 5 rooms of 4 (4 publishers, each member receiving the 3 others).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/pc/jsep_transport.h"
#include "engine/pc/webrtc_sdp.h"
#include "engine/rtc_base/crypto_random.h"
#include "engine/rtc_base/ip_address.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_identity.h"
#include "engine/rtc_base/thread.h"
#include "server/bot/RoomdBot.h"
#include "server/media/RoomdSfu.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double ThreadCpuSeconds() {
  // Counts user and system time of the calling thread only, so it has to run on the thread being
  // measured.
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Injection time of each video sequence number (every publisher repeats the bot's numbers).
std::array<std::atomic<int64_t>, 65536> g_sentUs;

// One receiving client: an engine transport, ICE controlling against roomd's ICE-lite.
struct Client {
  int64_t handle = 0;
  std::unique_ptr<webrtc::JsepTransport> transport;
  // Set in the transport's state callback and polled by the main thread, hence atomic. The plain
  // fields are read and reset by RunLoad through calls on the client thread.
  std::atomic<bool> connected{false};
  std::map<uint32_t, bool> videoSsrcs;  // ssrc -> frame intact so far
  std::map<uint32_t, uint16_t> lastSeq;
  uint64_t frames = 0;
  std::vector<int64_t> latencyUs;
  bool measuring = false;

  // Follows each video stream by its RTP header: sequence number in bytes 2 and 3, SSRC in bytes 8
  // to 11, and the marker bit, which ends a frame, at the top of byte 1. Audio and unknown SSRCs
  // are ignored.
  void OnRtp(const std::vector<uint8_t>& p) {
    if (p.size() < 12) return;
    uint32_t ssrc = Read32(&p[8]);
    auto it = videoSsrcs.find(ssrc);
    if (it == videoSsrcs.end()) return;
    uint16_t seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
    auto last = lastSeq.find(ssrc);
    // A gap spoils the current frame. The 16-bit cast lets 0 follow 65535 without counting as a
    // gap.
    if (last != lastSeq.end() && static_cast<uint16_t>(last->second + 1) != seq) it->second = false;
    // Recorded before the measuring check, so continuity is already known when measuring begins.
    lastSeq[ssrc] = seq;
    if (!measuring) return;
    int64_t sent = g_sentUs[seq].load(std::memory_order_relaxed);
    // Zero means no injection was recorded for this number, so it gives no sample.
    if (sent) latencyUs.push_back(NowUs() - sent);
    if (p[1] & 0x80) {
      if (it->second) ++frames;
      // The next frame starts intact. If packet 12 follows 10 and carries the marker, that frame
      // is not counted, but one that runs unbroken from 13 to its marker is.
      it->second = true;
    }
  }
};

std::string AnswerSdp(const cricket::SessionDescription& offer, const cricket::IceParameters& ice,
                      const rtc::SSLFingerprint& fp, const std::vector<cricket::Candidate>& candidates) {
  // Starting from the offer keeps its sections and their order, as an answer must. Only the
  // direction, streams and transport details are replaced by the client's own.
  cricket::SessionDescription a = offer;
  a.ice_lite = false;
  for (auto& m : a.sections) {
    if (m.rejected()) continue;
    m.direction = cricket::MediaDirection::kRecvOnly;
    m.ssrcs.clear();
    m.ssrc_groups.clear();
    m.msids.clear();
    m.transport.ice_ufrag = ice.ufrag;
    m.transport.ice_pwd = ice.pwd;
    m.transport.fingerprint_algorithm = fp.algorithm;
    m.transport.fingerprint = fp.GetRfc4572Fingerprint();
    // The client opens the DTLS handshake, which must agree with the SSL_CLIENT role set in
    // RunLoad.
    m.transport.setup = "active";
    m.candidates.clear();
    for (const auto& c : candidates) m.candidates.push_back(cricket::SdpCandidate::FromCandidate(c));
  }
  return webrtc::SdpSerialize(a);
}

struct Layout {
  int rooms;
  int publishersPerRoom;
  int subscribersPerRoom;
  bool skipOwn;  // subscriber i does not receive publisher i of its room
};

// Registers the publishers, connects every subscriber through an offer and answer, then starts the
// bot and copies its packets to all publishers. After the clients have connected it measures one
// window and gathers the results. All subscribers share one client thread, and their transports
// are created, used and destroyed there.
void RunLoad(benchmark::State& state, Layout layout) {
  // The array is global and both benchmarks use it, so times left by an earlier run are cleared.
  for (auto& t : g_sentUs) t.store(0);
  auto sfu = std::make_shared<RoomdSfu>(RoomdSfu::Options{});
  auto clientThread = rtc::Thread::Create();
  clientThread->Start();
  RoomdBot bot;
  auto baseTracks = bot.tracks();

  // Publishers: the bot's streams under an SSRC pair of their own.
  struct Pub {
    int64_t handle;
    uint32_t audio, video;
  };
  std::vector<std::vector<Pub>> pubs(layout.rooms);
  int64_t nextHandle = 1000;
  for (int r = 0; r < layout.rooms; ++r) {
    for (int i = 0; i < layout.publishersPerRoom; ++i) {
      // The initialisers run from left to right, so the SSRCs see the handle already advanced. The
      // first publisher has handle 1000 and SSRC offsets of 2002; the next has 1001 and 2004, so
      // no two share an SSRC.
      Pub p{nextHandle++, 0x10000000u + static_cast<uint32_t>(nextHandle) * 2, 0x20000000u + static_cast<uint32_t>(nextHandle) * 2};
      auto tracks = baseTracks;
      // Relies on the bot listing its audio track first and its video track second.
      tracks[0].ssrc = p.audio;
      tracks[1].ssrc = p.video;
      sfu->addInternalPublisher(p.handle, tracks);
      pubs[r].push_back(p);
    }
  }

  std::vector<std::unique_ptr<Client>> clients;
  for (int r = 0; r < layout.rooms; ++r) {
    for (int s = 0; s < layout.subscribersPerRoom; ++s) {
      auto c = std::make_unique<Client>();
      c->handle = nextHandle++;
      std::vector<RoomMediaPlane::SubscribedStream> streams;
      int mid = 0;
      for (int i = 0; i < layout.publishersPerRoom; ++i) {
        // In a room of four this leaves three publishers with two tracks each: six streams, with
        // mids "0" to "5".
        if (layout.skipOwn && i == s) continue;
        for (const auto& t : baseTracks) {
          RoomMediaPlane::SubscribedStream st;
          st.feedHandle = pubs[r][i].handle;
          st.feedId = pubs[r][i].handle;
          st.feedMid = t.mid;
          st.mid = std::to_string(mid++);
          st.type = t.kind;
          streams.push_back(st);
        }
      }
      auto offerJsep = sfu->subscriberOffer(c->handle, streams);
      auto offer = offerJsep ? webrtc::SdpDeserialize((*offerJsep)["sdp"].asString()) : std::nullopt;
      if (!offer) {
        state.SkipWithError("no subscriber offer");
        return;
      }
      for (const auto& m : offer->sections) {
        // Where SSRCs are grouped only the first is followed, so packets on the others do not
        // disturb the frame count.
        if (m.media == "video" && !m.ssrc_groups.empty()) c->videoSsrcs[m.ssrc_groups[0].ssrcs[0]] = true;
        else if (m.media == "video" && !m.ssrcs.empty()) c->videoSsrcs[m.ssrcs[0].ssrc] = true;
      }
      cricket::IceParameters ice{rtc::CreateRandomString(8), rtc::CreateRandomString(24)};
      auto identity = rtc::SSLIdentity::Create("client");
      // Must come before the identity is moved into the transport below.
      auto fp = rtc::SSLFingerprint::Create("sha-256", identity->certificate());
      std::string answer;
      // Stays valid when c is later moved into clients, because the object itself does not move.
      Client* raw = c.get();
      // The call blocks until the lambda has finished, so it can capture local variables by
      // reference and leave the answer text ready for use.
      clientThread->BlockingCall([&] {
        webrtc::JsepTransport::Events ev;
        ev.dtls_state = [raw](webrtc::DtlsTransportState s) {
          if (s == webrtc::DtlsTransportState::kConnected) raw->connected = true;
        };
        raw->transport = std::make_unique<webrtc::JsepTransport>(clientThread.get(), webrtc::KeyExchange::kDtls, ice,
                                                                 std::move(identity), std::move(ev));
        raw->transport->SetRtpReceiver([raw](std::vector<uint8_t> p) { raw->OnRtp(p); });
        raw->transport->StartGathering({rtc::SocketAddress(*rtc::IPAddress::Parse("127.0.0.1"), 0)});
        answer = AnswerSdp(*offer, ice, *fp, raw->transport->local_candidates());
        // One transport per client: the first section's parameters and candidates are used for all
        // its media.
        const cricket::MediaSection& first = offer->sections.front();
        cricket::TransportInfo t = offer->EffectiveTransport(first);
        webrtc::JsepTransport::RemoteParameters remote;
        remote.ice = {t.ice_ufrag, t.ice_pwd};
        remote.remote_ice_lite = true;
        remote.fingerprint = rtc::SSLFingerprint::Parse(t.fingerprint_algorithm + " " + t.fingerprint);
        for (const auto& sc : first.candidates) {
          cricket::Candidate cand;
          if (sc.ToCandidate(t.ice_ufrag, t.ice_pwd, &cand)) remote.candidates.push_back(cand);
        }
        raw->transport->SetRemote(remote);
        webrtc::JsepTransport::NegotiatedParameters params;
        params.dtls_role = rtc::SSL_CLIENT;
        raw->transport->Negotiate(params);
      });
      Json::Value a;
      a["type"] = "answer";
      a["sdp"] = answer;
      if (!sfu->subscriberAnswer(c->handle, a)) {
        state.SkipWithError("answer refused");
        return;
      }
      clients.push_back(std::move(c));
    }
  }

  std::vector<Pub> all;
  for (const auto& room : pubs) all.insert(all.end(), room.begin(), room.end());
  const uint32_t baseAudio = baseTracks[0].ssrc;
  std::string error;
  // The callback refers to sfu itself, so the bot has to be stopped before sfu is reset at the
  // end.
  bot.start(
      [&sfu, all, baseAudio](std::vector<uint8_t> p) {
        bool audio = Read32(&p[8]) == baseAudio;
        if (!audio) {
          uint16_t seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
          // Stamped once, before the copies. The latency of a later publisher's packet therefore
          // includes the time spent injecting those before it.
          g_sentUs[seq].store(NowUs(), std::memory_order_relaxed);
        }
        for (const auto& pub : all) {
          // Each publisher needs its own packet, since bytes 8 to 11 are overwritten with its
          // SSRC.
          std::vector<uint8_t> copy = p;
          uint32_t ssrc = audio ? pub.audio : pub.video;
          copy[8] = static_cast<uint8_t>(ssrc >> 24);
          copy[9] = static_cast<uint8_t>(ssrc >> 16);
          copy[10] = static_cast<uint8_t>(ssrc >> 8);
          copy[11] = static_cast<uint8_t>(ssrc);
          sfu->injectRtp(pub.handle, std::move(copy));
        }
      },
      &error);

  // Running out of time is not an error: the load goes ahead, and the "connected" counter shows
  // how many clients made it.
  auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline &&
         !std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->connected.load(); }))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The first key frame after connecting (the bot sends one a second).
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));

  const double seconds = 5;
  for (auto _ : state) {
    // Switched on the client thread, which also owns the other plain fields of each client.
    clientThread->BlockingCall([&] {
      for (auto& c : clients) c->measuring = true;
    });
    // Runs on the forwarding thread, since the reading covers only its caller. The difference over
    // the window is that thread's load: 1.5 CPU seconds in 5 seconds would be 30%.
    double cpu0 = sfu->networkThread()->BlockingCall([] { return ThreadCpuSeconds(); });
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double cpu1 = sfu->networkThread()->BlockingCall([] { return ThreadCpuSeconds(); });
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);
    state.counters["sfu_cpu_pct"] = 100.0 * (cpu1 - cpu0) / wall;
  }
  bot.stop();

  std::vector<int64_t> lat;
  uint64_t minFrames = UINT64_MAX, connected = 0;
  clientThread->BlockingCall([&] {
    for (auto& c : clients) {
      c->measuring = false;
      lat.insert(lat.end(), c->latencyUs.begin(), c->latencyUs.end());
      // Frames per received video stream.
      minFrames = std::min<uint64_t>(minFrames, c->frames / std::max<size_t>(1, c->videoSsrcs.size()));
      connected += c->connected ? 1 : 0;
    }
  });
  std::sort(lat.begin(), lat.end());
  // Picks from the sorted samples by position: of 1000, 0.5 gives index 500 and 0.99 index 990.
  // The cap keeps the index inside the list, and no samples give 0.
  auto pct = [&](double q) { return lat.empty() ? 0.0 : double(lat[std::min(lat.size() - 1, size_t(q * lat.size()))]); };
  state.counters["subscribers"] = double(clients.size());
  state.counters["connected"] = double(connected);
  // The starting value survives only if there were no clients, and is then shown as 0.
  state.counters["min_frames_per_stream"] = double(minFrames == UINT64_MAX ? 0 : minFrames);
  state.counters["fwd_latency_p50_us"] = pct(0.5);
  state.counters["fwd_latency_p99_us"] = pct(0.99);
  auto c = sfu->counters();
  state.counters["rtp_out_per_s"] = double(c.rtpOut) / (seconds + 1.2);
  // The transports are destroyed on the thread they were created on, so this must come before that
  // thread stops.
  clientThread->BlockingCall([&] { clients.clear(); });
  sfu.reset();
  clientThread->Stop();
}

void BM_RoomdOnePublisherTwentySubscribers(benchmark::State& state) { RunLoad(state, {1, 1, 20, false}); }
// Twenty clients as in the other layout, but each receives three publishers instead of one.
void BM_RoomdFiveRoomsOfFour(benchmark::State& state) { RunLoad(state, {5, 4, 4, true}); }

// One iteration is a full measured window. The time reported is the one passed to
// SetIterationTime, so setting up and connecting are left out.
BENCHMARK(BM_RoomdOnePublisherTwentySubscribers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RoomdFiveRoomsOfFour)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
