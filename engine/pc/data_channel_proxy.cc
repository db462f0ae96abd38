#include "engine/pc/data_channel_proxy.h"

#include "engine/rtc_base/thread.h"

namespace webrtc {

// Observes the channel on the network thread and hops to the signaling thread.
class DataChannelProxy::Relay : public DataChannelObserver {
 public:
  explicit Relay(std::weak_ptr<DataChannelProxy> proxy) : proxy_(std::move(proxy)) {}
  void OnStateChange() override {
    auto p = proxy_.lock();
    if (!p) return;
    p->Refresh();
    DataState s = p->channel_->state();
    p->signaling_->PostTask([weak = proxy_, s] {
      if (auto p = weak.lock()) {
        (void)s;
        p->WithObserver([](DataChannelObserver& o) { o.OnStateChange(); });
      }
    });
  }
  void OnMessage(const DataBuffer& buffer) override {
    auto p = proxy_.lock();
    if (!p) return;
    p->Refresh();
    p->signaling_->PostTask([weak = proxy_, buffer] {
      if (auto p = weak.lock()) {
        p->WithObserver([&](DataChannelObserver& o) { o.OnMessage(buffer); });
      }
    });
  }
  void OnBufferedAmountChange(uint64_t sent) override {
    auto p = proxy_.lock();
    if (!p) return;
    p->Refresh();
    p->signaling_->PostTask([weak = proxy_, sent] {
      if (auto p = weak.lock()) {
        p->WithObserver([&](DataChannelObserver& o) { o.OnBufferedAmountChange(sent); });
      }
    });
  }

 private:
  std::weak_ptr<DataChannelProxy> proxy_;
};

std::shared_ptr<DataChannelProxy> DataChannelProxy::Create(std::shared_ptr<SctpDataChannel> channel,
                                                           rtc::Thread* signaling, rtc::Thread* network) {
  std::shared_ptr<DataChannelProxy> p(new DataChannelProxy(std::move(channel), signaling, network));
  p->relay_ = std::make_shared<Relay>(p);
  network->BlockingCall([&] {
    p->channel_->RegisterObserver(p->relay_.get());
    p->Refresh();
  });
  return p;
}

DataChannelProxy::DataChannelProxy(std::shared_ptr<SctpDataChannel> channel, rtc::Thread* signaling,
                                   rtc::Thread* network)
    : channel_(std::move(channel)),
      signaling_(signaling),
      network_(network),
      label_(channel_->label()),
      protocol_(channel_->protocol()),
      ordered_(channel_->ordered()),
      max_retransmits_(channel_->maxRetransmits()),
      max_retransmit_time_(channel_->maxPacketLifeTime()),
      negotiated_(channel_->negotiated()),
      id_(channel_->id()),
      state_(channel_->state()) {}

DataChannelProxy::~DataChannelProxy() {
  // The channel and the relay go on the network thread, after any task already queued for them.
  network_->PostTask([channel = channel_, relay = relay_] { channel->UnregisterObserver(); });
}

void DataChannelProxy::Refresh() {
  id_ = channel_->id();
  state_ = channel_->state();
  buffered_ = channel_->buffered_amount();
  messages_sent_ = channel_->messages_sent();
  messages_received_ = channel_->messages_received();
}

void DataChannelProxy::SetObserver(DataChannelObserver* observer) {
  std::unique_lock<std::mutex> l(observer_mu_);
  observer_ = observer;
  if (calling_ == std::this_thread::get_id()) return;
  observer_idle_.wait(l, [this] { return calls_ == 0; });
}

void DataChannelProxy::RegisterObserver(DataChannelObserver* observer) { SetObserver(observer); }

void DataChannelProxy::UnregisterObserver() { SetObserver(nullptr); }

bool DataChannelProxy::Send(const DataBuffer& buffer) {
  if (state_.load() != DataState::kOpen) return false;
  buffered_ += buffer.size();
  network_->PostTask([weak = weak_from_this(), channel = channel_, buffer] {
    channel->Send(buffer);
    if (auto p = weak.lock()) p->Refresh();
  });
  return true;
}

void DataChannelProxy::Close() {
  network_->PostTask([weak = weak_from_this(), channel = channel_] {
    channel->Close();
    if (auto p = weak.lock()) p->Refresh();
  });
}

void DataChannelProxy::OnTransportGone() {
  network_->BlockingCall([&] { Refresh(); });
}

}  // namespace webrtc
