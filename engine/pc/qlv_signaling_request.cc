/*
 * Keeps a table of unanswered requests and takes each through sending, resending and its end, on
 * time passed in by the caller. SendDelayed encodes a request and sets when it is due, OnTimer
 * runs the due ones, and OnMessage sends the bytes and sets the next due time. A response with a
 * matching id or the time-out ends a request through RemoveById, which deletes it, so a pointer to
 * it must not be used afterwards.
 */
#include "engine/pc/qlv_signaling_request.h"

#include <algorithm>
#include <vector>

#include "engine/rtc_base/crypto_random.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {

namespace {
constexpr size_t kMinResponseSize = 20;
constexpr int kMaxSendsBeforeTimeout = 7;  // The 9th send arms the time-out.
constexpr int kInitialDelayMs = 250;
constexpr int kMaxDelayMs = 8000;
}  // namespace

QlvSignalingRequest::QlvSignalingRequest(std::unique_ptr<QlvSignalingMessage> message)
    : message_(std::move(message)) {
  if (!message_) message_ = std::make_unique<QlvSignalingMessage>();
  // The id is drawn before Construct runs because it is both encoded into the message and used as
  // the table key. With 16 bits two requests can draw the same one, which SendDelayed handles.
  message_->set_id(static_cast<uint16_t>(rtc::CreateRandomId() & 0xFFFF));
}

QlvSignalingRequest::~QlvSignalingRequest() {
  RTC_LOG(LS_INFO) << "destroy qlv signaling request:" << id();
  valid_ = false;
  if (manager_ != nullptr) manager_->Remove(this);
}

void QlvSignalingRequest::Construct() {
  if (message_->type() == 0) Prepare(message_.get());
}

void QlvSignalingRequest::OnMessage(int64_t now_ms) {
  fire_at_ms_.reset();
  // The last send only sets timeout_. Its wait still runs in full, so an answer can arrive until
  // this next timer call.
  if (timeout_) {
    if (manager_ != nullptr && valid_) {
      RTC_LOG(LS_INFO) << "delete timeout signaling request:" << id();
      OnTimeout();
      manager_->RemoveById(id());  // Deletes this request.
    } else {
      RTC_LOG(LS_ERROR) << "skip invalid signaling request.";
    }
    return;
  }
  sent_time_ms_ = now_ms;
  std::vector<uint8_t> buffer;
  message_->WriteTo(&buffer);
  if (manager_ != nullptr && manager_->SignalSendPacket) {
    manager_->SignalSendPacket(buffer.data(), buffer.size(), this);
  }
  // OnSent raises count_ first, because resend_delay works from it.
  OnSent();
  fire_at_ms_ = now_ms + resend_delay();
}

void QlvSignalingRequest::OnSent() {
  if (count_++ > kMaxSendsBeforeTimeout) timeout_ = true;
  RTC_LOG(LS_INFO) << "Sent Qlv signaling request " << count_
                   << "; resend delay = " << resend_delay();
}

int QlvSignalingRequest::resend_delay() {
  if (count_ == 0) return 0;
  // The waits are 250, 500, 1000, 2000, 4000 and 8000 ms; from the seventh send on, 250 << 6 =
  // 16000 is capped to 8000. Nine sends with their waits take 39750 ms.
  int shift = std::min(count_ - 1, 6);
  return std::min(kInitialDelayMs << shift, kMaxDelayMs);
}

QlvSignalingRequestManager::~QlvSignalingRequestManager() {
  while (!requests_.empty()) RemoveById(requests_.begin()->first);
}

void QlvSignalingRequestManager::Send(std::unique_ptr<QlvSignalingRequest> request,
                                      int64_t now_ms) {
  SendDelayed(std::move(request), 0, now_ms);
}

void QlvSignalingRequestManager::SendDelayed(std::unique_ptr<QlvSignalingRequest> request,
                                             int delay_ms, int64_t now_ms) {
  if (!request) return;
  QlvSignalingRequest* raw = request.get();
  raw->manager_ = this;
  raw->Construct();
  auto it = requests_.find(raw->id());
  if (it != requests_.end()) {
    // Same random id as an outstanding request: the new one takes the entry, the old one goes.
    std::unique_ptr<QlvSignalingRequest> old = std::move(it->second);
    old->manager_ = nullptr;
    it->second = std::move(request);
  } else {
    requests_.emplace(raw->id(), std::move(request));
  }
  raw->fire_at_ms_ = now_ms + (delay_ms < 1 ? 0 : delay_ms);
}

bool QlvSignalingRequestManager::CheckResponse(const uint8_t* data, size_t length) {
  if (length < kMinResponseSize) return false;
  QlvSignalingMessage response;
  if (!response.Read(data, length)) {
    RTC_LOG(LS_WARNING) << "Failed to read SIGNALING response ";
    return false;
  }
  // A second answer to a resent request stops here, because the first one removed the entry.
  if (!Has(response.id())) return false;
  HandleResponse(&response);
  return true;
}

void QlvSignalingRequestManager::HandleResponse(QlvSignalingMessage* response) {
  auto it = requests_.find(response->id());
  if (it == requests_.end()) return;
  QlvSignalingRequest* request = it->second.get();
  if (response->type() == request->message()->type()) request->OnResponse(response);
  RemoveById(response->id());
}

void QlvSignalingRequestManager::Remove(QlvSignalingRequest* request) {
  auto it = requests_.find(request->id());
  if (it != requests_.end() && it->second.get() == request) {
    // Erasing an owning entry would delete the request, so ownership is released first.
    it->second.release();
    requests_.erase(it);
  }
  request->fire_at_ms_.reset();
  request->manager_ = nullptr;
}

void QlvSignalingRequestManager::RemoveById(uint16_t id) {
  auto it = requests_.find(id);
  if (it == requests_.end()) return;
  std::unique_ptr<QlvSignalingRequest> request = std::move(it->second);
  requests_.erase(it);
  request.reset();  // Its destructor finds the entry gone.
}

void QlvSignalingRequestManager::OnTimer(int64_t now_ms) {
  // Ids are collected first because OnMessage can erase entries, which would upset a loop over the
  // map. Each is then looked up and checked again.
  std::vector<uint16_t> due;
  for (const auto& [id, request] : requests_) {
    if (request->fire_at_ms_ && *request->fire_at_ms_ <= now_ms) due.push_back(id);
  }
  for (uint16_t id : due) {
    auto it = requests_.find(id);
    if (it == requests_.end()) continue;
    QlvSignalingRequest* request = it->second.get();
    if (request->fire_at_ms_ && *request->fire_at_ms_ <= now_ms) request->OnMessage(now_ms);
  }
}

std::optional<int64_t> QlvSignalingRequestManager::NextTimerMs() const {
  std::optional<int64_t> next;
  for (const auto& [id, request] : requests_) {
    if (request->fire_at_ms_ && (!next || *request->fire_at_ms_ < *next)) {
      next = request->fire_at_ms_;
    }
  }
  return next;
}

}  // namespace webrtc
