#include "sdk/MirelRtcRoom/signal/RtcSignalChannelTransport.h"

#include <json/reader.h>

#include <memory>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/url.h"
#include "cindra_core/source/kcp/skcp_envelope.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCUtilities.h"

using platform::Error;

namespace {
// A QUIC frame's length has 24 bits.
constexpr size_t kQuicMaxMessage = (size_t{1} << 24) - 1;
}  // namespace

std::shared_ptr<RtcSignalChannelTransport> RtcSignalChannelTransport::initSignalChanelTransport(
    const RtcSignalOptions& options) {
  std::shared_ptr<RtcSignalChannelTransport> transport(new RtcSignalChannelTransport(options));
  transport->makeCarrier();
  return transport;
}

RtcSignalChannelTransport::RtcSignalChannelTransport(const RtcSignalOptions& options) : options_(options) {}

RtcSignalChannelTransport::~RtcSignalChannelTransport() = default;

void RtcSignalChannelTransport::makeCarrier() {
  if (options_.type != 0) {
    isQuicSocket_ = options_.type == 1;
    if (isQuicSocket_) {
      quicSocket_ = RtcSignalCarrierFactory::makeQuic(options_.connectionTimeoutMs, options_.idleTimeoutMs,
                                                      kCarrierProtocol);
      if (quicSocket_) quicSocket_->setDelegate(weak_from_this());
    } else {
      kcpSocket_ = RtcSignalCarrierFactory::makeKcp(options_.connectionTimeoutMs, options_.idleTimeoutMs,
                                                    kCarrierProtocol);
      if (kcpSocket_) kcpSocket_->setDelegate(weak_from_this());
    }
    isWebSocket_ = false;
  } else {
    platform::net::WebSocketOptions ws;
    ws.subprotocols = {kSubprotocol};
    webSocket_ = platform::net::WebSocketClient::Create(options_.url, ws);
    webSocket_->setEventQueue(
        [](std::function<void()> block) { platform::dispatch::DispatchQueue::Main()->Async(std::move(block)); });
    webSocket_->setDelegate(weak_from_this());
    isWebSocket_ = true;
  }
  isHookSetup_ = false;
}

void RtcSignalChannelTransport::open() {
  if (isWebSocket_) {
    webSocket_->open();
    return;
  }
  isHookSetup_ = false;
  if (!quicSocket_ && !kcpSocket_) {
    // Without a socket nothing would ever answer; say so rather than stay connecting.
    RTCLogError("signal transport: no %s socket available", isQuicSocket_ ? "QUIC" : "KCP");
    reportFailure(kErrorDomain, kErrorNoCarrier, isQuicSocket_ ? "no QUIC socket" : "no KCP socket");
    return;
  }
  if (kcpSocket_ && !options_.kcpEnvelopeKeys.empty() && !CindraKcp::setEnvelopeKeys(options_.kcpEnvelopeKeys)) {
    RTCLogError("signal transport: the KCP envelope keys are not valid");
    reportFailure(kErrorDomain, kErrorNoKcpKeys, "the KCP envelope keys are not valid (ten keys of 1 to 32 characters)");
    return;
  }
  if (kcpSocket_ && !skcp_envelope_keys_ready()) {
    RTCLogError("signal transport: no KCP envelope keys");
    reportFailure(kErrorDomain, kErrorNoKcpKeys, "the KCP envelope keys are not set");
    return;
  }
  auto url = platform::net::Url::Parse(options_.url);
  std::string host = url ? url->host : std::string();
  int32_t port = url && url->port ? *url->port : 0;
  bool started = isQuicSocket_ ? quicSocket_->connect(host, port) : kcpSocket_->connect(options_.url, port);
  if (!started) {
    // The socket refuses a URL without host or port and would send no event after that.
    RTCLogError("signal transport: the socket refused to connect (host %s, port %d)", host.c_str(), port);
    reportFailure(kErrorDomain, kErrorConnectRefused, "the signalling URL has no usable host or port");
  }
}

void RtcSignalChannelTransport::sendString(const std::string& text, Error* error) {
  if (isWebSocket_) {
    webSocket_->sendString(text, error);
    return;
  }
  std::string out = isHookSetup_.exchange(true) ? text : withUrlInfo(text);
  bool sent = false;
  if (quicSocket_) {
    sent = quicSocket_->send(out);
  } else if (kcpSocket_) {
    sent = kcpSocket_->send(out);
  }
  if (sent || !error) return;
  // The carrier takes nothing it cannot deliver whole: the caller fails the request now.
  error->domain = kErrorDomain;
  const size_t limit = kcpSocket_ ? kSkcpMaxPayload : kQuicMaxMessage;
  if (out.size() > limit) {
    error->code = kErrorTooLarge;
    error->userInfo["NSLocalizedDescription"] = std::string("request of ") + std::to_string(out.size()) +
                                                " bytes, more than the " + (kcpSocket_ ? "KCP" : "QUIC") +
                                                " carrier takes (" + std::to_string(limit) + ")";
  } else {
    error->code = kErrorNotSent;
    error->userInfo["NSLocalizedDescription"] = "the signalling carrier is not open";
  }
}

void RtcSignalChannelTransport::close() {
  if (isWebSocket_) {
    webSocket_->close();
    return;
  }
  isHookSetup_ = false;
  if (quicSocket_) {
    quicSocket_->close();
  } else if (kcpSocket_) {
    kcpSocket_->close();
  }
}

std::string RtcSignalChannelTransport::withUrlInfo(const std::string& text) const {
  Json::Value message;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &message, &errors) || !message.isObject()) {
      return text;
    }
  } catch (const Json::Exception&) {  // nesting beyond the reader's stack limit
    return text;
  }
  message["rtcUrlInfo"] = parseURLParams(options_.url);
  return jsonStr(message);
}

Json::Value RtcSignalChannelTransport::parseURLParams(const std::string& url) {
  Json::Value params(Json::objectValue);
  auto parsed = platform::net::Url::Parse(url);
  if (!parsed) return params;
  for (const auto& [name, value] : parsed->queryItems()) {
    if (value) params[name] = *value;
  }
  return params;
}

void RtcSignalChannelTransport::reportFailure(const std::string& domain, int64_t code,
                                              const std::string& description) {
  Error error;
  error.domain = domain;
  error.code = code;
  if (!description.empty()) error.userInfo["NSLocalizedDescription"] = description;
  if (auto d = delegate()) d->onFailed(error);
}

void RtcSignalChannelTransport::webSocketDidOpen() {
  if (auto d = delegate()) d->onOpen();
}

void RtcSignalChannelTransport::webSocketDidFail(const Error& error) {
  if (auto d = delegate()) d->onFailed(error);
}

void RtcSignalChannelTransport::webSocketDidReceiveMessage(const std::string& text) {
  if (auto d = delegate()) d->onMessage(text);
}

void RtcSignalChannelTransport::webSocketDidClose(int code, const std::string& reason, bool) {
  if (auto d = delegate()) d->onClosedWithCode(code, reason);
}

void RtcSignalChannelTransport::onOpen(CindraQUIC*) {
  if (auto d = delegate()) d->onOpen();
}

void RtcSignalChannelTransport::onClose(CindraQUIC*) {
  if (auto d = delegate()) d->onClosedWithCode(0, "");
}

void RtcSignalChannelTransport::onConnectTimeout(CindraQUIC*) {
  if (auto d = delegate()) d->onConnectTimeout();
}

void RtcSignalChannelTransport::onIdleTimeout(CindraQUIC*) {
  if (auto d = delegate()) d->onIdleTimeout();
}

void RtcSignalChannelTransport::onMessage(CindraQUIC*, const std::string& message) {
  if (auto d = delegate()) d->onMessage(message);
}

void RtcSignalChannelTransport::onKcpMessage(CindraKcp*, const std::string& message) {
  if (auto d = delegate()) d->onMessage(message);
}

void RtcSignalChannelTransport::onKcpOpen(CindraKcp*) {
  if (auto d = delegate()) d->onOpen();
}

void RtcSignalChannelTransport::onKcpClose(CindraKcp*) {
  if (auto d = delegate()) d->onClosedWithCode(0, "");
}

void RtcSignalChannelTransport::onKcpConnectTimeout(CindraKcp*) {
  reportFailure(kKcpFailureDomain, kKcpFailureCode, "");
}

void RtcSignalChannelTransport::onKcpIdleTimeout(CindraKcp*) {
  if (auto d = delegate()) d->onIdleTimeout();
}
