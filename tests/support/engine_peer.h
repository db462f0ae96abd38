/*
 * Drives one engine peer connection and makes its asynchronous calls blocking. MakeLocal returns
 * description text that the test hands to the other peer's SetRemote. Observer callbacks record
 * states, channels and messages under one recursive mutex and wake Wait, on which the blocking
 * calls rest. Channels made here and channels opened by the far side both pass through Track, so
 * messages from either are collected in one list.
 */
#pragma once

// One engine peer connection for tests: records observer events and messages, and waits on them.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/pc/peer_connection_factory.h"

namespace test_support {

class EnginePeer : public webrtc::PeerConnectionObserver {
 public:
  struct Message {
    std::string label;
    bool binary;
    std::string data;
  };

  EnginePeer(std::shared_ptr<webrtc::PeerConnectionFactory> factory, bool dtls = true, bool data = false,
             const std::string& local_address = "127.0.0.1:0", std::optional<int> kcp_conv = std::nullopt)
      : factory_(std::move(factory)) {
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    // The address must be one that Parse accepts, since its result is dereferenced. Port 0 in the
    // default lets the system choose a free port.
    config.local_addresses = {*rtc::SocketAddress::Parse(local_address)};
    config.kcp_channel_conv = kcp_conv;
    // Passing `this` here is possible because the mutex, lists and maps are already constructed
    // when the body runs.
    pc_ = factory_->CreatePeerConnection(config, this, dtls, data);
  }
  ~EnginePeer() override {
    // Callers may still hold a channel, so it has to let go of its observer before observers_ is
    // destroyed.
    for (auto& [label, c] : channels_) c->UnregisterObserver();
    if (pc_) pc_->Close();
    pc_.reset();
    factory_->signaling_thread()->BlockingCall([] {});  // no observer call is still queued
  }
  webrtc::PeerConnection& pc() { return *pc_; }

  // Offer or answer, set locally; returns its text.
  std::string MakeLocal(bool offer, webrtc::PeerConnectionInterface::RTCOfferAnswerOptions o = {}) {
    std::string sdp;
    bool done = false;
    auto cb = [&](std::unique_ptr<webrtc::SessionDescriptionInterface> d, webrtc::RTCError e) {
      // The text is taken before the description is moved into SetLocalDescription.
      std::string text = d ? d->ToString() : "";
      if (d) {
        // text is copied into the inner callback, since the outer callback's local may be gone
        // when it runs; sdp and done belong to MakeLocal, which is waiting.
        pc_->SetLocalDescription(std::move(d), [&, text](webrtc::RTCError e2) {
          std::lock_guard<std::recursive_mutex> l(mu_);
          // An empty string tells the caller that creating or applying the description failed; the
          // reason is then in error.
          sdp = e2.ok() ? text : "";
          error = e2.message();
          done = true;
          cv_.notify_all();
        });
      } else {
        std::lock_guard<std::recursive_mutex> l(mu_);
        error = e.message();
        done = true;
        cv_.notify_all();
      }
    };
    if (offer) {
      pc_->CreateOffer(o, cb);
    } else {
      pc_->CreateAnswer(o, cb);
    }
    Wait([&] { return done; });
    return sdp;
  }

  bool SetRemote(webrtc::SdpType type, const std::string& sdp) {
    auto d = webrtc::CreateSessionDescription(type, sdp);
    // Text that cannot be parsed fails here without a call to the engine, and error keeps its
    // earlier value.
    if (!d) return false;
    bool done = false, ok = false;
    pc_->SetRemoteDescription(std::move(d), [&](webrtc::RTCError e) {
      std::lock_guard<std::recursive_mutex> l(mu_);
      ok = e.ok();
      error = e.message();
      done = true;
      cv_.notify_all();
    });
    Wait([&] { return done; });
    return ok;
  }

  std::shared_ptr<webrtc::DataChannelProxy> CreateChannel(const std::string& label, webrtc::DataChannelInit init = {}) {
    auto c = pc_->CreateDataChannel(label, init);
    // Only a channel that was really created is tracked; otherwise the caller gets the null
    // pointer.
    if (c) Track(c);
    return c;
  }

  bool Wait(const std::function<bool()>& pred, int seconds = 20) {
    // Polls too, for conditions that change without a notification.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The predicate runs with mu_ held and may still call messages() or channel(), because the
    // mutex is recursive. Don't call Wait while already holding mu_: the condition variable gives
    // up one level only, and callbacks on other threads would stay blocked.
    std::unique_lock<std::recursive_mutex> l(mu_);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      cv_.wait_for(l, std::chrono::milliseconds(10));
    }
    return true;
  }
  bool WaitConnected(int seconds = 20) {
    return Wait([&] { return state == webrtc::PeerConnectionInterface::PeerConnectionState::kConnected; }, seconds);
  }
  bool WaitOpen(const std::string& label, int seconds = 20) {
    // The count check comes first because channels_[label] would insert a null entry for an
    // unknown label, which would then be dereferenced.
    return Wait([&] { return channels_.count(label) && channels_[label]->state() == webrtc::DataState::kOpen; },
                seconds);
  }
  std::shared_ptr<webrtc::DataChannelProxy> channel(const std::string& label) {
    std::lock_guard<std::recursive_mutex> l(mu_);
    return channels_.count(label) ? channels_[label] : nullptr;
  }
  std::vector<Message> messages() {
    std::lock_guard<std::recursive_mutex> l(mu_);
    return messages_;
  }
  size_t MessageCount() {
    std::lock_guard<std::recursive_mutex> l(mu_);
    return messages_.size();
  }

  // PeerConnectionObserver (signaling thread)
  void OnDataChannel(std::shared_ptr<webrtc::DataChannelProxy> c) override { Track(c); }
  void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState s) override {
    std::lock_guard<std::recursive_mutex> l(mu_);
    state = s;
    cv_.notify_all();
  }
  void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState s) override {
    std::lock_guard<std::recursive_mutex> l(mu_);
    ice_states.push_back(s);
    cv_.notify_all();
  }

  // These fields are public and written under mu_, so a predicate passed to Wait can read them
  // directly.
  webrtc::PeerConnectionInterface::PeerConnectionState state =
      webrtc::PeerConnectionInterface::PeerConnectionState::kNew;
  std::vector<webrtc::PeerConnectionInterface::IceConnectionState> ice_states;
  std::string error;

 private:
  // Carries its channel's label, so that messages from all channels can share one list and still
  // be told apart.
  struct ChannelObserver : webrtc::DataChannelObserver {
    EnginePeer* peer;
    std::string label;
    void OnStateChange() override {
      std::lock_guard<std::recursive_mutex> l(peer->mu_);
      peer->cv_.notify_all();
    }
    void OnMessage(const webrtc::DataBuffer& b) override {
      std::lock_guard<std::recursive_mutex> l(peer->mu_);
      peer->messages_.push_back({label, b.binary, std::string(b.data.begin(), b.data.end())});
      peer->cv_.notify_all();
    }
  };
  void Track(std::shared_ptr<webrtc::DataChannelProxy> c) {
    std::lock_guard<std::recursive_mutex> l(mu_);
    auto o = std::make_unique<ChannelObserver>();
    o->peer = this;
    o->label = c->label();
    // peer and label are set before this line because a callback may come as soon as the observer
    // is registered. If it comes on this same thread, the recursive mutex lets it in.
    c->RegisterObserver(o.get());
    channels_[c->label()] = c;
    observers_.push_back(std::move(o));
    cv_.notify_all();
  }

  std::shared_ptr<webrtc::PeerConnectionFactory> factory_;
  std::shared_ptr<webrtc::PeerConnection> pc_;
  std::recursive_mutex mu_;
  // std::condition_variable works only with std::mutex, so the recursive mutex needs the _any
  // variant.
  std::condition_variable_any cv_;
  std::map<std::string, std::shared_ptr<webrtc::DataChannelProxy>> channels_;
  // Channels get raw pointers to these observers; unique_ptr keeps each address fixed while the
  // vector grows.
  std::vector<std::unique_ptr<ChannelObserver>> observers_;
  std::vector<Message> messages_;
};

}  // namespace test_support
