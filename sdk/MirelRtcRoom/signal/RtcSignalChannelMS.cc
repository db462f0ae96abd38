/*
 * Runs a room client's signalling connection: it creates a transport, logs in once the socket
 * opens, sends JSON requests and reports states and errors to a delegate. setupWithURL stores the
 * configuration and queues the creation of the transport on the main queue; setupSignaleChannel
 * has to come after it, as it opens whatever transport is stored by then. The socket events drive
 * the state, and onOpen starts the login. Requests pass through sendMessage, which files the
 * transaction under its id in transDict_ and takes it out again if the transport refuses the text.
 * State shared between threads is guarded by mutex_, while transport calls and delegate callbacks
 * run after it is released.
 */
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"

#include <algorithm>

#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalLogMask.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCRoomUtils.h"
#include "sdk/util/RTCUtilities.h"

using platform::Error;
using platform::dispatch::DispatchQueue;

namespace {

// Counts characters by skipping UTF-8 continuation bytes, whose top two bits are 10. For "é",
// stored as C3 A9, C3 & C0 gives C0 and is counted, A9 & C0 gives 80 and is not, so the length is
// 1.
size_t utf8Length(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

// The channel has to be owned by a shared_ptr: timers and queued blocks reach it through
// weak_from_this, which would be empty otherwise, and notifyDelegate uses shared_from_this, which
// would throw.
std::shared_ptr<RtcSignalChannelMS> RtcSignalChannelMS::create() {
  return std::shared_ptr<RtcSignalChannelMS>(new RtcSignalChannelMS());
}

RtcSignalChannelMS::RtcSignalChannelMS()
    : transportMaker_([](const RtcSignalOptions& options) {
        return RtcSignalChannelTransport::initSignalChanelTransport(options);
      }) {}

// Timer callbacks hold only weak references, so a running timer does not keep the channel alive;
// it still has to be invalidated here so that it stops firing.
RtcSignalChannelMS::~RtcSignalChannelMS() {
  if (keepAliveTimer_) keepAliveTimer_->invalidate();
  if (loginTimer_) loginTimer_->invalidate();
  RTCLogInfo("RtcSignalChannelMS dealloc");
}

// Without settings the channel counts as not pruned. When pruned, onOpen skips the login and
// sendRequest sends nothing.
bool RtcSignalChannelMS::isPruned() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return settings_ && settings_->enablePruneSignal();
}

bool RtcSignalChannelMS::debugLog() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return clientData_ && clientData_->isEnableDebugLog;
}

void RtcSignalChannelMS::setTransportMaker(TransportMaker maker) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  transportMaker_ = std::move(maker);
}

// The returned shared_ptr keeps the transport alive for the caller even if disConnect takes it out
// of socket_ meanwhile. It is null until the block queued by createTransport has run.
std::shared_ptr<RtcSignalChannelTransport> RtcSignalChannelMS::transport() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return socket_;
}

// False before set-up, for signal channel mode 2, and after stopKeepAliveTimer has run.
bool RtcSignalChannelMS::hasKeepAliveTimer() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return keepAliveTimer_ != nullptr;
}

// ---- Set-up ----

void RtcSignalChannelMS::setupWithURL(const RtcServerUrl& url, std::weak_ptr<RtcSignalChannelDelegate> delegate,
                                      std::shared_ptr<RtcRoomClientData> clientData,
                                      std::shared_ptr<RTCSettingContext> settings) {
  RtcSignalOptions options;
  int64_t mode = 0;
  {
    // Everything left from an earlier use is cleared in the same locked section that installs the
    // new delegate and settings, so no other thread sees the new configuration beside old lists or
    // transactions.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    clientData_ = std::move(clientData);
    isSubscribeJoining_ = isSubscribing_ = isUnSubscribing_ = false;
    remoteUserInfoList_.clear();
    pendingSubscriberList_.clear();
    pendingUnSubscriberList_.clear();
    rtcRoomUserList_.clear();
    transDict_.clear();
    twiceUseArray_.clear();
    if (clientData_) clientData_->roomState = 0;
    rtcSignalQueue_ = DispatchQueue::CreateSerial("com.mirelrtc.room.signal");
    delegate_ = std::move(delegate);
    settings_ = std::move(settings);
    // Copied to a local because the timer decision below is made after the lock is released.
    // Missing client data counts as mode 0.
    mode = clientData_ ? clientData_->signalChannelMode : 0;
    options.url = url.absoluteString;
    options.type = RtcSignalOptions::typeForSignalChannelMode(mode);
    if (clientData_) options.kcpEnvelopeKeys = clientData_->kcpEnvelopeKeys;
  }
  createTransport(options);
  updateChannelState(kStateConnecting);
  // Mode 2 runs without a keep-alive timer. In the other modes the timer starts before the login,
  // which does no harm because keepAlive returns without counting while there is no session id.
  if (mode != 2) {
    std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
    auto timer = RTCTimerProxy::initWithInterval(kKeepAliveInterval, true, [weak] {
      if (auto self = weak.lock()) self->keepAlive();
    });
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    keepAliveTimer_ = timer;
  }
}

void RtcSignalChannelMS::createTransport(const RtcSignalOptions& options) {
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  DispatchQueue::Main()->Async([weak, options] {
    auto self = weak.lock();
    if (!self) return;
    RTCLogInfo("signal socket init");
    // The maker is read when the block runs, so one installed after setupWithURL but before this
    // point still takes effect. It is copied out so that it is called without the lock.
    TransportMaker maker;
    {
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      maker = self->transportMaker_;
    }
    auto transport = maker(options);
    // The delegate is set before the transport is published in socket_, so nobody can open it
    // before its events have a receiver. A maker that returns null leaves socket_ empty, and
    // sendMessage then refuses requests.
    if (transport) transport->setDelegate(weak);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    self->socket_ = transport;
  });
}

void RtcSignalChannelMS::setupSignaleChannel() {
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  DispatchQueue::Main()->Async([weak] {
    auto self = weak.lock();
    if (!self) return;
    // Runs on the same queue as the block in createTransport, so a call made after setupWithURL
    // finds the transport already stored. If there is none, nothing is opened and nothing is
    // reported.
    auto transport = self->transport();
    if (!transport) return;
    RTCLogInfo("signal socket open");
    transport->open();
  });
}

// ---- Report routines ----

void RtcSignalChannelMS::updateChannelState(int64_t state) {
  {
    // The state changes at once, on the calling thread, while the delegate hears of it later on
    // the main queue. Code that calls sendMessage right after this already works with the new
    // state.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    signalChannelStates_ = state;
    if (delegate_.expired()) return;
  }
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  // The state is captured by value, so two quick changes are reported as two separate values even
  // if signalChannelStates_ has moved on before the first block runs.
  DispatchQueue::Main()->Async([weak, state] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->onChannelEstablishWithState(state);
  });
}

// The block holds a strong reference, so a report already queued survives the release of the
// channel by its owner. The delegate is looked up when the block runs, so one replaced in between
// gets the report and an expired one is skipped. Must not be called from the destructor, where
// shared_from_this throws.
void RtcSignalChannelMS::notifyDelegate(std::function<void(const std::shared_ptr<RtcSignalChannelDelegate>&)> block) {
  auto self = shared_from_this();
  DispatchQueue::Main()->Async([self, block = std::move(block)] {
    if (auto d = self->delegate()) block(d);
  });
}

// ---- Socket events ----

void RtcSignalChannelMS::onOpen() {
  RTCLogInfo("signal socket opened");
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (clientData_) clientData_->roomState = 1;
  }
  // Has to come before joinRtcRoom, because sendMessage refuses everything unless the state is
  // kStateOpen.
  updateChannelState(kStateOpen);
  if (!isPruned()) joinRtcRoom();
}

void RtcSignalChannelMS::onFailed(const Error& error) {
  // A known room id means the login had already succeeded, so further down the failure is reported
  // as a lost connection and the refusal codes are not examined.
  std::optional<int64_t> roomId = getRoomID();
  RTCLogError("signal socket failed: %s (room %lld)", RtcSignalLogMask::maskUrlToken(error.description()).c_str(),
              static_cast<long long>(roomId.value_or(0)));
  // The transport could not start (no carrier, no usable URL, no KCP keys): trying again cannot help.
  if (error.domain == RtcSignalChannelTransport::kErrorDomain) {
    const int64_t code = error.code;
    const std::string text = error.userInfo.isObject() && error.userInfo["NSLocalizedDescription"].isString()
                                 ? error.userInfo["NSLocalizedDescription"].asString()
                                 : error.description();
    // This call is made directly on the calling thread, whereas the state change goes through the
    // main queue.
    if (auto d = delegate()) d->onSignalError(code, text);
    updateChannelState(kStateRefused);
    return;
  }
  if (roomId) {
    updateChannelState(kStateFailed);
    return;
  }
  // A KCP connect failure arrives as ("timeout", 401): it is a connection failure, not a refusal.
  bool isTimeout = error.domain == RtcSignalChannelTransport::kKcpFailureDomain;
  // A refusal may show in the error code itself or in the HTTP status carried in userInfo. An
  // error with code 0 and status 403 ends as kStateRefused; the same error with status 500 ends as
  // kStateFailed. Whichever of the three codes matched, the delegate is given 401.
  bool refused = !isTimeout && (error.code == 400 || error.code == 401 || error.code == 403);
  if (!refused && error.userInfo.isObject()) {
    const Json::Value& status = error.userInfo[platform::net::WebSocketClient::kHttpStatusKey];
    if (status.isIntegral()) {
      int64_t s = status.asInt64();
      refused = s == 400 || s == 401 || s == 403;
    }
  }
  if (refused) {
    if (auto d = delegate()) d->onSignalError(401, signallingErrorName(401));
    updateChannelState(kStateRefused);
  } else {
    updateChannelState(kStateFailed);
  }
}

void RtcSignalChannelMS::onClosedWithCode(int64_t code, const std::string& reason) {
  RTCLogInfo("signal socket closed: %lld %s", static_cast<long long>(code), reason.c_str());
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (clientData_) clientData_->roomState = 6;
  }
  stopKeepAliveTimer();
  stopLoginTimer();
  updateChannelState(kStateClosed);
}

void RtcSignalChannelMS::onConnectTimeout() {
  RTCLogError("socket channel connect timeout");
  // Left alone the channel would stay connecting with nothing reported.
  if (signalChannelStates() == kStateConnecting) updateChannelState(kStateFailed);
}

void RtcSignalChannelMS::onIdleTimeout() {
  RTCLogError("socket channel idle timeout");
  int64_t state = signalChannelStates();
  // Only a channel that is connecting or open can fail this way; one already closed, failed or
  // refused keeps its state. A login timer still running stays silent later, because
  // loginAnswerTimeout requires kStateOpen.
  if (state == kStateConnecting || state == kStateOpen) {
    stopKeepAliveTimer();
    updateChannelState(kStateFailed);
  }
}

// ---- Leaving ----

void RtcSignalChannelMS::leaveRoom() {
  std::optional<int64_t> publisher;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Leaving needs both a session and a publisher handle. Without either there is nothing to
    // leave on the server, and the call ends without a report.
    if (!sessionId_ || !handleIdPublisher_) return;
    publisher = handleIdPublisher_;
  }
  Json::Value info(Json::objectValue);
  info["handle_id"] = Json::Int64(*publisher);
  sendMessage(RtcJanusTransaction::initWithMessage("leave"), Json::Value(), info);
}

void RtcSignalChannelMS::detachHandle(std::optional<int64_t> handleId) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!handleIdPublisher_ && !handleIdSubScriber_) {
      RTCLogError("detachHandle publisherId and subscriberId all is nil");
      return;
    }
  }
  if (!handleId) {
    RTCLogError("detachHandle params handlerId is nil");
    return;
  }
  int64_t handle = *handleId;
  auto transaction = RtcJanusTransaction::initWithJanus("detach");
  // The transaction is stored in transDict_, which this channel owns, so a strong capture in its
  // callback would form a cycle and keep both alive.
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  transaction->setSuccess([weak, handle](const Json::Value&) {
    auto self = weak.lock();
    if (!self) return;
    RTCLogInfo("detachHandle success!");
    self->notifyDelegate([handle](const auto& d) { d->onDetached(handle); });
  });
  Json::Value info(Json::objectValue);
  info["handle_id"] = Json::Int64(handle);
  sendMessage(transaction, Json::Value(), info);
}

void RtcSignalChannelMS::destroySignalingChannel() {
  bool haveSession;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (clientData_) clientData_->roomState = 5;
    haveSession = sessionId_.has_value();
  }
  // The request is handed to the transport before disConnect, which empties transDict_ and queues
  // the close. Like any other request it is dropped if the channel is not open.
  if (haveSession) sendMessage(RtcJanusTransaction::initWithJanus("destroy"), Json::Value(), Json::Value());
  disConnect();
}

void RtcSignalChannelMS::disConnect() {
  RTCLogInfo("Closing signal channel.");
  if (signalChannelStates() == kStateClosed) return;
  stopKeepAliveTimer();
  stopLoginTimer();
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  DispatchQueue::Main()->Async([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<RtcSignalChannelTransport> transport;
    {
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      // Taken out under the lock but closed outside it, so close can call back into the channel
      // from any thread without waiting on mutex_. Later sends find socket_ empty and are refused.
      transport = std::move(self->socket_);
      self->socket_ = nullptr;
    }
    if (transport) transport->close();
  });
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The callbacks of unanswered requests are dropped without being invoked. The state is not
    // changed here; onClosedWithCode sets kStateClosed.
    transDict_.clear();
    twiceUseArray_.clear();
    pendingSubscriberList_.clear();
    pendingUnSubscriberList_.clear();
  }
  RTCLogInfo("Closed signal channel.");
}

void RtcSignalChannelMS::stopKeepAliveTimer() {
  std::shared_ptr<RTCTimerProxy> timer;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Moved out under the lock and invalidated after it, so a second call finds null and does
    // nothing. stopLoginTimer follows the same pattern.
    timer = std::move(keepAliveTimer_);
    keepAliveTimer_ = nullptr;
  }
  if (timer) timer->invalidate();
}

void RtcSignalChannelMS::trickleCandidate(std::optional<int64_t>, const Json::Value&) {}

void RtcSignalChannelMS::trickleCandidateComplete(std::optional<int64_t>) {}

// ---- Send paths ----

std::string RtcSignalChannelMS::jsonMessage(const Json::Value& dict) {
  std::string text = jsonStr(dict);
  // Only the logged copy is masked; the returned text is the full message for the socket, and the
  // logged length refers to that text.
  if (debugLog()) {
    RTCLogInfo("send msg: %s, length: %zu", RtcSignalLogMask::maskedJson(dict).c_str(), utf8Length(text));
  }
  return text;
}

// Returns true only when the transport took the text without an error. With a null transaction, no
// socket, a state other than open or a null envelope it returns false, reports nothing and leaves
// refusal untouched. Only a failed send goes through requestNotSent and fills refusal.
bool RtcSignalChannelMS::sendMessage(const std::shared_ptr<RtcJanusTransaction>& transaction, const Json::Value& body,
                                     const Json::Value& info, Error* refusal) {
  if (!transaction) return false;
  std::shared_ptr<RtcSignalChannelTransport> socket;
  Json::Value envelope;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!socket_ || signalChannelStates_ != kStateOpen) return false;
    envelope = transaction->getSignalMessageDictWithSessionId(sessionId_, body, info);
    if (envelope.isNull()) return false;
    // Filed before the send, because the answer may arrive on another thread before sendString
    // returns and is matched by transaction id.
    transDict_[transaction->tid()] = transaction;
    socket = socket_;
  }
  Error error;
  socket->sendString(jsonMessage(envelope), &error);
  // The transport signals failure through the error object: an empty domain together with code 0
  // means success.
  if (!error.domain.empty() || error.code != 0) {
    requestNotSent(transaction, error);
    if (refusal) *refusal = error;
    return false;
  }
  return true;
}

// Ends a request the transport refused as if the server had answered with an error. The
// transaction is removed first, then its error callback, if set, runs on the calling thread, and
// after that the delegate is told through the main queue.
void RtcSignalChannelMS::requestNotSent(const std::shared_ptr<RtcJanusTransaction>& transaction, const Error& error) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    transDict_.erase(transaction->tid());
  }
  // Names the request in the log and in the report by its first non-empty label, in the order
  // mrtc, message, janus.
  const std::string kind = !transaction->mrtc().empty()     ? transaction->mrtc()
                           : !transaction->message().empty() ? transaction->message()
                                                             : transaction->janus();
  RTCLogError("request %s not sent: %s", kind.c_str(), error.description().c_str());
  Json::Value answer(Json::objectValue);
  answer["janus"] = "error";
  answer["transaction"] = transaction->tid();
  answer["error"]["code"] = Json::Int64(error.code);
  answer["error"]["reason"] = error.description();
  // Where an error callback reads a request's failure.
  answer["data"]["error_code"] = Json::Int64(error.code);
  answer["data"]["error"] = error.description();
  if (transaction->error()) transaction->invokeError(answer);
  const int64_t code = error.code;
  const std::string text = kind + " not sent: " + error.description();
  notifyDelegate([code, text](const auto& d) { d->onSignalError(code, text); });
}

bool RtcSignalChannelMS::sendRequest(const std::shared_ptr<RtcJanusTransaction>& transaction, const Json::Value& body,
                                     const Json::Value& info) {
  // A pruned channel sends and files nothing, yet answers true, so true does not prove that a
  // message left.
  if (isPruned()) return true;
  return sendMessage(transaction, body, info);
}

std::shared_ptr<RtcJanusTransaction> RtcSignalChannelMS::transaction(const std::string& tid) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = transDict_.find(tid);
  return it == transDict_.end() ? nullptr : it->second;
}

void RtcSignalChannelMS::registerTransaction(const std::shared_ptr<RtcJanusTransaction>& transaction) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  transDict_[transaction->tid()] = transaction;
}

size_t RtcSignalChannelMS::pendingTransactionCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return transDict_.size();
}

void RtcSignalChannelMS::addTwiceUse(const std::string& tid) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  twiceUseArray_.push_back(tid);
}

// ---- Login ----

int64_t RtcSignalChannelMS::loginErrorCode(const Json::Value& errorCode) {
  int64_t code = errorCode.isIntegral() ? errorCode.asInt64() : 0;
  switch (code) {
    case 502: return 450;
    case 503: return 449;
    case 451: return 436;
    case 450: return 451;
    default: return 448;
  }
}

// Both steps go through the main queue, so the delegate gets the 401 error first and the refused
// state after it.
void RtcSignalChannelMS::refuseLogin(const char* why) {
  RTCLogError("%s", why);
  notifyDelegate([](const auto& d) { d->onSignalError(401, signallingErrorName(401)); });
  updateChannelState(kStateRefused);
}

void RtcSignalChannelMS::joinRtcRoom() {
  std::shared_ptr<RtcRoomClientData> data;
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The local shared_ptrs keep both objects alive while the request is built, even if another
    // thread runs setupWithURL and replaces the members.
    data = clientData_;
    settings = settings_;
  }
  // Without them no server would answer; end the login with a report instead of staying silent.
  if (!data || data->appId.empty() || data->roomName.empty()) {
    refuseLogin("login parameters nil");
    return;
  }
  auto transaction = RtcJanusTransaction::initWithJanus("setup");
  transaction->setError([](const Json::Value& code, const Json::Value&) { return loginErrorCode(code); });
  // Filed here already, although sendMessage files it again under the same id. If sendMessage
  // returns early without a socket, the entry remains and the login timer can still report the
  // missing answer.
  registerTransaction(transaction);

  Json::Value clientConfig(Json::objectValue);
  clientConfig["media_antiweak"] = true;
  clientConfig["version"] = RtcRoomConstraints::version();  // the SDK's version text
  Json::Value sessionConfig(Json::objectValue);
  sessionConfig["userevent"] = true;
  sessionConfig["sessionevent"] = true;
  if (!data->mediaServerIp.empty()) sessionConfig["janusIp"] = data->mediaServerIp;
  if (auto uri = data->serverUrlToUri()) sessionConfig["uri"] = *uri;
  sessionConfig["partialsdp"] = true;
  sessionConfig["client_config_map"] = clientConfig;

  Json::Value roomConfig(Json::objectValue);
  roomConfig["publishers"] = 6;
  if (settings) {
    roomConfig["videocodec"] = settings->getVideoCodec();
    roomConfig["audiocodec"] = settings->audioCodecName();
  }
  if (data->audioLevelEnable && data->audioLevelTopCount > 0) {
    Json::Value level(Json::objectValue);
    level["enable"] = true;
    level["top_count"] = data->audioLevelTopCount;
    roomConfig["audiolevel_config"] = level;
  }
  // Two separate "rtmp" entries can be sent: this one belongs to the room and goes into
  // room_config, while the one from anchorTransInfo goes into the body itself. Each is left out
  // when its info is null.
  if (data->roomTransInfo) {
    Json::Value rtmp = data->roomTransInfo->getSignalInfo();
    if (!rtmp.isNull()) roomConfig["rtmp"] = rtmp;
  }

  Json::Value body(Json::objectValue);
  body["plugin"] = kVideoRoomPlugin;
  body["session_config"] = sessionConfig;
  body["app_id"] = data->appId;
  body["room_name"] = data->roomName;
  body["id"] = Json::Int64(data->userId);
  if (!data->nickName.empty()) body["display"] = data->nickName;
  body["ptype"] = "publisher";
  body["room_config"] = roomConfig;
  body["encryptmode"] = RTCRoomUtils::keyExchangeMethodToString(data->keyExchangeMethod);
  if (data->anchorTransInfo) {
    Json::Value rtmp = data->anchorTransInfo->getSignalInfo();
    if (!rtmp.isNull()) body["rtmp"] = rtmp;
  }
  if (!data->mixLayoutPositionIndex.empty()) body["window_id_in_bypass"] = data->mixLayoutPositionIndex;

  Json::Value info(Json::objectValue);
  info["version"] = "mrtc_v2";
  info["enable_multistream"] = true;
  sendRequest(transaction, body, info);
  // Started whatever the send returned. If the transport refused the login, requestNotSent has
  // already reported it and removed the transaction, so the timer finds nothing to report.
  startLoginTimer(transaction->tid());
}

// A server that never answers would leave the login open for good.
void RtcSignalChannelMS::startLoginTimer(const std::string& tid) {
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  auto timer = RTCTimerProxy::initWithInterval(kLoginAnswerTimeout, false, [weak] {
    if (auto self = weak.lock()) self->loginAnswerTimeout();
  });
  std::shared_ptr<RTCTimerProxy> previous;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // loginTid_ and loginTimer_ change together, so the timeout checks the transaction of the
    // newest login. The timer replaced is invalidated after the lock is released.
    loginTid_ = tid;
    previous = std::move(loginTimer_);
    loginTimer_ = timer;
  }
  if (previous) previous->invalidate();
}

void RtcSignalChannelMS::loginAnswerTimeout() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    loginTimer_ = nullptr;
    // Answered (ids stored, or the login transaction consumed by an error answer), or gone.
    if (sessionId_ || !transDict_.count(loginTid_) || signalChannelStates_ != kStateOpen) return;
  }
  RTCLogError("login answer timeout");
  notifyDelegate([](const auto& d) { d->onSignalError(kLoginAnswerTimeoutCode, "login answer timeout"); });
  updateChannelState(kStateFailed);
}

void RtcSignalChannelMS::stopLoginTimer() {
  std::shared_ptr<RTCTimerProxy> timer;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    timer = std::move(loginTimer_);
    loginTimer_ = nullptr;
  }
  if (timer) timer->invalidate();
}

// ---- Keep-alive ----

void RtcSignalChannelMS::keepAlive() {
  bool send;
  std::shared_ptr<RtcJanusTransaction> transaction;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Ticks before the login are not counted, so a slow login cannot use up the allowance for
    // missing answers.
    if (!sessionId_) return;
    transaction = RtcJanusTransaction::initWithJanus("keepalive");
    std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
    transaction->setSuccess([weak](const Json::Value&) {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      ++self->keepAliveAckTimes_;
      RTCLogInfo("keepalive ack succ: %d, %d", self->keepAliveAckTimes_, self->keepAliveTimes_);
    });
    // Each tick is counted, even if its send then fails, and at most two may be unanswered. With 5
    // sent and 4 acknowledged, 5 < 6 sends another; with still no answer at the next tick, 6 < 6
    // is false, so the timer stops and the delegate gets error 400.
    int32_t n = keepAliveTimes_;
    keepAliveTimes_ = n + 1;
    send = n < keepAliveAckTimes_ + 2;
  }
  if (send) {
    sendMessage(transaction, Json::Value(), Json::Value());
    return;
  }
  stopKeepAliveTimer();
  notifyDelegate([](const auto& d) { d->onSignalError(400, "keep alive timeout"); });
}

// ---- Accessors ----

std::optional<int64_t> RtcSignalChannelMS::getRoomID() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return roomId_;
}

std::optional<int64_t> RtcSignalChannelMS::getSessionID() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sessionId_;
}

// The local user's id selects the publisher handle. Any other id, an absent id or missing client
// data selects the one subscriber handle, so the result does not tell remote users apart.
std::optional<int64_t> RtcSignalChannelMS::getHandleIDByUserID(std::optional<int64_t> userId) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (userId && clientData_ && *userId == clientData_->userId) return handleIdPublisher_;
  return handleIdSubScriber_;
}

std::shared_ptr<RtcSignalChannelDelegate> RtcSignalChannelMS::delegate() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return delegate_.lock();
}

void RtcSignalChannelMS::setDelegate(std::weak_ptr<RtcSignalChannelDelegate> delegate) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

int64_t RtcSignalChannelMS::signalChannelStates() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return signalChannelStates_;
}

// Changes the state without telling the delegate; updateChannelState is the variant that reports.
void RtcSignalChannelMS::setSignalChannelStates(int64_t state) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  signalChannelStates_ = state;
}
