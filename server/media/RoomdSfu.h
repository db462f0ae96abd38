#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/pc/jsep_transport.h"
#include "engine/rtc_base/thread.h"
#include "server/media/RoomdMediaPort.h"
#include "server/media/RoomdRtcp.h"
#include "server/media/RoomdSdp.h"
#include "server/room/RoomMediaPlane.h"

// The selective forwarding unit: one ICE-lite + DTLS-SRTP transport per publisher and per
// subscriber handle, RTP passed from publishers to subscribers with SSRC and payload type as the
// subscriber offers declare, RTCP feedback passed back, nothing decoded. Its state lives on its own
// network thread; the plane's calls block on it.
class RoomdSfu : public RoomMediaPlane {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    // A publisher's audio or video counts as stopped after this long without a packet.
    int64_t stallMs = 2000;
    // The one UDP port of the pruned join's connections (0: any free port).
    uint16_t mediaPort = 0;
    // Milliseconds for the key-frame request limit; the engine's clock when empty (tests drive it).
    std::function<int64_t()> rateLimitClock;
  };
  struct Counters {
    uint64_t rtpIn = 0;
    uint64_t rtpOut = 0;
    uint64_t rtcpToPublishers = 0;
    uint64_t rtcpToSubscribers = 0;
    uint64_t retransmitted = 0;  // answered from the packet history
  };
  // Sees every forwarded packet on the network thread: the subscriber handle and the packet as sent.
  using ForwardTap = std::function<void(int64_t subscriber, const std::vector<uint8_t>& rtp)>;

  explicit RoomdSfu(Options options);
  ~RoomdSfu() override;

  void setEvents(Events events) override;
  void handleJoined(int64_t roomId, int64_t handleId, int64_t userId) override;
  void handleLeft(int64_t roomId, int64_t handleId) override;
  std::optional<Json::Value> configure(int64_t handleId, const Json::Value& body, const Json::Value& jsep) override;
  void unpublish(int64_t handleId) override;
  std::optional<Json::Value> subscriberOffer(int64_t handleId, const std::vector<SubscribedStream>& streams) override;
  bool subscriberAnswer(int64_t handleId, const Json::Value& jsep) override;
  void setReceive(int64_t handleId, const std::string& mid, bool receive) override;
  void setForwarding(int64_t handleId, bool audio, bool video) override;
  void setKeyExchange(int64_t handleId, const std::string& mode) override;
  void relay(int64_t relayHandle, int64_t sourceHandle) override;
  std::optional<PrunedServerSide> prunedConnection(int64_t handleId, const roomd::PrunedParticipant& participant,
                                                   std::string* error) override;
  void bindSlot(int64_t subscriberHandle, const std::string& slotMid, int64_t feedHandle,
                const std::string& feedMid) override;
  void sendData(int64_t handleId, const std::string& label, const std::string& text) override;
  // The pruned join's media address; port 0 when it could not be bound.
  rtc::SocketAddress mediaAddress();

  // Injects RTP as if a publisher had sent it (the synthetic participant).
  void injectRtp(int64_t publisherHandle, std::vector<uint8_t> packet);
  void injectRtcp(int64_t publisherHandle, std::vector<uint8_t> packet);
  // Registers a publisher that has no transport of its own; its tracks as given. Key-frame requests
  // for it reach `onKeyFrameRequest` on the network thread.
  void addInternalPublisher(int64_t handleId, std::vector<roomd::PublishedTrack> tracks,
                            std::function<void(uint32_t ssrc)> onKeyFrameRequest = {});

  Counters counters();
  size_t transportCount();
  void setForwardTap(ForwardTap tap);
  rtc::Thread* networkThread() { return network_.get(); }

 private:
  class ChannelWatch;
  struct Peer {
    Peer();
    ~Peer();
    int64_t handle = 0;
    webrtc::KeyExchange mode = webrtc::KeyExchange::kDtls;
    std::vector<uint8_t> sdesKey;  // ours, SDES only: secret
    roomd::LocalTransport local;
    std::unique_ptr<webrtc::JsepTransport> transport;
    bool remoteSet = false;
    bool connected = false;
    // The client's channels and ours, each watched for texts; texts for a client with no channel
    // open yet wait here.
    std::vector<std::unique_ptr<ChannelWatch>> channels;
    std::deque<std::pair<std::string, std::string>> outbox;
    // On the shared port (the pruned join), until the peer goes.
    roomd::RoomdMediaPort* sharedPort = nullptr;
    cricket::Port* endpoint = nullptr;
  };
  struct Publisher {
    std::unique_ptr<Peer> peer;  // null for an internal publisher
    std::vector<roomd::PublishedTrack> tracks;
    bool audio = true, video = true;
    bool audioSeen = false, videoSeen = false;
    int64_t audioLastMs = 0, videoLastMs = 0;
    // What arrives of each SSRC, for the receiver reports that let the sender adapt its rate.
    struct Received {
      uint16_t baseSeq = 0, maxSeq = 0;
      uint32_t cycles = 0;
      uint32_t packets = 0;
      uint32_t expectedPrior = 0, receivedPrior = 0;
      uint32_t lastSr = 0;
      int64_t lastSrMs = 0;
    };
    std::map<uint32_t, Received> received;
    int64_t lastReportMs = 0;
    struct KeyFrameRequest {
      int64_t lastMs = 0;
      bool pending = false;  // asked for, and no key frame seen since
    };
    std::map<uint32_t, KeyFrameRequest> keyFrameRequests;
    std::function<void(uint32_t ssrc)> onKeyFrameRequest;  // an internal publisher's encoder
    // Recent video packets by SSRC, slot = sequence number mod the size, for NACKs.
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> history;
  };
  static constexpr size_t kHistorySlots = 1024;
  struct Out {
    int64_t feedHandle = 0;
    int64_t source = 0;  // the publisher whose packets it carries (itself, or what a relay stands for)
    std::string feedMid;
    std::string mid;
    std::string kind;
    std::vector<cricket::Codec> codecs;
    uint32_t ssrc = 0, rtxSsrc = 0;
    uint32_t sourceSsrc = 0;  // the publisher's, for feedback
    std::array<int16_t, 128> pt;  // publisher payload type -> this connection's, -1: not carried
    bool active = true;
    bool receive = true;
    bool accepted = false;  // by the subscriber's answer
    // A receive slot of the pruned join carries one feed after another under its one SSRC: the
    // sequence numbers and timestamps it sends go on from where the last feed left them.
    struct Rebase {
      bool on = false;
      bool pending = true;  // the current feed's first packet is still to come
      bool sent = false;
      uint16_t seqDelta = 0, lastSeq = 0;
      uint32_t tsDelta = 0, lastTs = 0;
      int64_t lastMs = 0;
    } rebase;
  };
  // The packet as the out sends it: its SSRC, payload type and, for a rebased out, sequence number
  // and timestamp.
  static void Rewrite(Out& o, std::vector<uint8_t>& packet, uint32_t ssrc, int pt, bool fresh);
  struct Subscriber {
    std::unique_ptr<Peer> peer;
    std::vector<Out> outs;
    std::map<int, std::string> payloadTypes;  // in use on the connection
    uint64_t version = 1;
  };

  // ICE-lite, or a full agent (which then learns the client's address from its checks).
  std::unique_ptr<Peer> newPeer(int64_t handle, webrtc::KeyExchange mode, bool shared = false, bool lite = true);
  Peer* peerOf(int64_t handle);
  void watchChannel(Peer& peer, std::shared_ptr<webrtc::SctpDataChannel> channel);
  void onChannelOpen(Peer& peer);
  bool sendOn(Peer& peer, const std::string& label, const std::string& text);
  // The transport parameters of the remote description and, by the key-exchange mode, its keys.
  bool negotiate(Peer& peer, const cricket::SessionDescription& remote, bool remoteIsAnswer, bool data,
                 int remoteSctpPort, int maxMessageSize);
  void onPeerConnected(int64_t handle);
  void onPublisherRtp(int64_t handle, std::vector<uint8_t> packet);
  void onPublisherRtcp(int64_t handle, const std::vector<uint8_t>& packet);
  void onSubscriberRtcp(int64_t handle, const std::vector<uint8_t>& packet);
  // A subscriber starts receiving a video feed: it needs a key frame.
  void requestKeyFrame(int64_t publisherHandle, uint32_t ssrc);
  void sendReceiverReport(Publisher& pub, int64_t nowMs);
  // Asks the publisher for a key frame unless the rate limit says no: a subscriber's own request
  // (`feedback`) is passed on at most once per gap; a starting subscriber's is held back only while
  // an earlier request is still unanswered. Whether it was sent.
  bool askKeyFrame(Publisher& pub, uint32_t ssrc, bool starting, const roomd::RoomdRtcp::FeedbackBlock* feedback);
  static constexpr int64_t kKeyFrameRequestGapMs = 300;
  roomd::PublishedTrack* trackOf(int64_t publisherHandle, const std::string& mid);
  void emit(const std::function<void(const Events&)>& f);
  // Every few hundred ms: publishers whose audio or video stopped are reported as not received.
  void checkStalls();

  Options options_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<roomd::RoomdMediaPort> mediaPort_;  // network thread
  std::mutex eventsMutex_;
  Events events_;
  // Network thread only.
  std::map<int64_t, Publisher> publishers_;
  std::map<int64_t, Subscriber> subscribers_;
  std::map<int64_t, int64_t> aliases_;  // relay handle -> publisher
  std::map<int64_t, webrtc::KeyExchange> modes_;  // asked for subscriber handles
  Counters counters_;
  ForwardTap tap_;
};
