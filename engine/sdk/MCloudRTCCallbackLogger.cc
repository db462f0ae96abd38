/*
 * Routes the engine's log messages to a handler while started. start() wraps a plain handler for
 * the severity form, which registers a Sink; stop(), also run by the destructor, takes it off.
 */
#include "engine/sdk/MCloudRTCCallbackLogger.h"

#include "engine/rtc_base/logging.h"

class MCloudRTCCallbackLogger::Sink : public rtc::LogSink {
 public:
  explicit Sink(MessageAndSeverityHandler h) : handler_(std::move(h)) {}
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) override {
    handler_(message, static_cast<MCloudRTCLoggingSeverity>(severity));
  }
  void OnLogMessage(const std::string& message) override { handler_(message, MCloudRTCLoggingSeverityInfo); }

 private:
  MessageAndSeverityHandler handler_;
};

MCloudRTCCallbackLogger::MCloudRTCCallbackLogger() = default;
MCloudRTCCallbackLogger::~MCloudRTCCallbackLogger() { stop(); }

void MCloudRTCCallbackLogger::start(MessageHandler handler) {
  if (!handler) return;
  startWithMessageAndSeverityHandler([handler](const std::string& m, MCloudRTCLoggingSeverity) { handler(m); });
}

void MCloudRTCCallbackLogger::startWithMessageAndSeverityHandler(MessageAndSeverityHandler handler) {
  // While running, a further start is ignored and the first handler stays until stop().
  if (sink_ || !handler) return;
  sink_ = std::make_unique<Sink>(std::move(handler));
  rtc::LogMessage::AddLogToStream(sink_.get(), static_cast<rtc::LoggingSeverity>(severity));
}

void MCloudRTCCallbackLogger::stop() {
  if (!sink_) return;
  // Unregistered before it is destroyed, because the log stream was given a raw pointer.
  rtc::LogMessage::RemoveLogToStream(sink_.get());
  sink_.reset();
}
