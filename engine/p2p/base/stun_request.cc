#include "engine/p2p/base/stun_request.h"

#include <algorithm>
#include <vector>

#include "engine/rtc_base/logging.h"

namespace cricket {

StunRequest::StunRequest(std::unique_ptr<StunMessage> message) : msg_(std::move(message)) {}
StunRequest::~StunRequest() = default;

int StunRequest::resend_delay() const {
  if (count_ <= 0) return 0;
  int delay = STUN_INITIAL_RTO << std::min(count_ - 1, 5);
  return std::min(delay, STUN_MAX_RTO);
}

StunRequestManager::StunRequestManager(SendCallback send) : send_(std::move(send)) {}
StunRequestManager::~StunRequestManager() = default;

void StunRequestManager::Send(std::unique_ptr<StunRequest> request, int64_t now_ms, int delay_ms) {
  StunRequest* r = request.get();
  const std::string id = r->id();
  requests_[id] = std::move(request);
  if (delay_ms > 0) {
    r->next_event_ms_ = now_ms + delay_ms;
  } else {
    SendNow(r, now_ms);
  }
}

void StunRequestManager::SendNow(StunRequest* r, int64_t now_ms) {
  if (r->count_ == 0) {
    r->Prepare(r->msg_.get());
    rtc::ByteBufferWriter buf;
    if (!r->msg_->Write(&buf)) {
      RTC_LOG(LS_ERROR) << "Could not encode a STUN request";
      r->encoded_.clear();
    } else {
      r->encoded_ = std::move(buf.vector());
      r->big_ = r->encoded_.size() > kMtuProbeSize;
    }
    r->first_sent_ms_ = now_ms;
  }
  ++r->count_;
  r->last_sent_ms_ = now_ms;
  r->next_event_ms_ = now_ms + r->resend_delay();
  if (!r->encoded_.empty()) send_(r->encoded_.data(), r->encoded_.size(), r);
  r->OnSent();
}

void StunRequestManager::OnTimer(int64_t now_ms) {
  std::vector<std::string> due;
  for (auto& [id, r] : requests_)
    if (r->next_event_ms_ <= now_ms) due.push_back(id);
  for (const std::string& id : due) {
    auto it = requests_.find(id);
    if (it == requests_.end()) continue;  // answered or deleted by a callback
    StunRequest* r = it->second.get();
    if (r->count_ >= r->max_sends()) {
      std::unique_ptr<StunRequest> done = std::move(it->second);
      requests_.erase(it);
      done->OnTimeout();
    } else {
      SendNow(r, now_ms);
    }
  }
}

std::optional<int64_t> StunRequestManager::NextTimerMs() const {
  std::optional<int64_t> next;
  for (auto& [id, r] : requests_)
    if (!next || r->next_event_ms_ < *next) next = r->next_event_ms_;
  return next;
}

bool StunRequestManager::CheckResponse(const StunMessage& response) {
  auto it = requests_.find(response.transaction_id());
  if (it == requests_.end()) return false;
  // A response must answer a request of the same method.
  if ((it->second->type() & 0x3EEF) != (response.type() & 0x3EEF)) return false;
  const bool success = IsStunSuccessResponseType(response.type());
  if (!success && !IsStunErrorResponseType(response.type())) return false;
  std::unique_ptr<StunRequest> done = std::move(it->second);
  requests_.erase(it);
  if (success) {
    done->OnResponse(response);
  } else {
    done->OnErrorResponse(response);
  }
  if (mtu_check_) {
    if (done->big()) {
      RTC_LOG(LS_INFO) << "MTU size detect passes.";
    } else {
      RTC_LOG(LS_ERROR) << "MTU size detect failed user network can not support media transport.";
    }
    mtu_check_ = false;
    done->OnMtuCheckResult(done->big());
  }
  return true;
}

bool StunRequestManager::HasRequest(int msg_type) const {
  return std::any_of(requests_.begin(), requests_.end(),
                     [msg_type](auto& e) { return e.second->type() == msg_type; });
}

void StunRequestManager::DeleteRequest(const std::string& id) { requests_.erase(id); }

void StunRequestManager::Clear() {
  std::map<std::string, std::unique_ptr<StunRequest>> dropped;
  dropped.swap(requests_);
}

}  // namespace cricket
