/*
 * Bridges callbacks of arbitrary size and the 10 ms blocks of AudioDeviceBuffer. Playout pulls
 * whole blocks and keeps the surplus for the next call; recording collects samples until a block
 * is full and pushes it on. The playout side also publishes its delay, which the record side sends
 * along with each captured block.
 */
#include "engine/modules/audio_device/fine_audio_buffer.h"

#include <algorithm>

#include "engine/modules/audio_device/audio_device_buffer.h"

namespace webrtc {

// Rates and channel counts are read once here, so they must be set on `adb` beforehand, and a
// later format change needs a new object. A channel count of 0 is taken as 1.
FineAudioBuffer::FineAudioBuffer(AudioDeviceBuffer* adb)
    : audio_device_buffer_(adb),
      playout_rate_(adb->PlayoutSampleRate()),
      playout_samples_per_10ms_(size_t(adb->PlayoutSampleRate() / 100)),
      record_samples_per_10ms_(size_t(adb->RecordingSampleRate() / 100)),
      playout_channels_(std::max<size_t>(1, adb->PlayoutChannels())),
      record_channels_(std::max<size_t>(1, adb->RecordingChannels())) {}

bool FineAudioBuffer::IsReadyForPlayout() const { return playout_samples_per_10ms_ > 0; }
bool FineAudioBuffer::IsReadyForRecord() const { return record_samples_per_10ms_ > 0; }

void FineAudioBuffer::ResetPlayout() {
  std::lock_guard<std::mutex> lock(playout_mutex_);
  playout_buffer_.clear();
}

void FineAudioBuffer::ResetRecord() {
  std::lock_guard<std::mutex> lock(record_mutex_);
  record_buffer_.clear();
}

void FineAudioBuffer::GetPlayoutData(std::span<int16_t> audio_buffer, int playout_delay_ms) {
  std::lock_guard<std::mutex> lock(playout_mutex_);
  if (!IsReadyForPlayout()) {
    std::fill(audio_buffer.begin(), audio_buffer.end(), 0);
    return;
  }
  // Counted in samples of all channels: 480 frames in stereo make 960. GetPlayoutData copies its
  // whole block into `tmp`, so the device buffer's channel count must still be the one seen at
  // construction.
  const size_t block = playout_samples_per_10ms_ * playout_channels_;
  std::vector<int16_t> tmp(block);
  // With 960-sample blocks and requests for 512, the first call fetches one block and keeps 448;
  // the second fetches another and keeps 896.
  while (playout_buffer_.size() < audio_buffer.size()) {
    audio_device_buffer_->RequestPlayoutData(playout_samples_per_10ms_);
    int32_t frames = audio_device_buffer_->GetPlayoutData(tmp.data());
    size_t n = std::min(block, size_t(std::max(0, frames)) * playout_channels_);
    playout_buffer_.insert(playout_buffer_.end(), tmp.begin(), tmp.begin() + n);
    // Silence stands in for an empty block; without it the loop would never end.
    if (n == 0) playout_buffer_.insert(playout_buffer_.end(), block, 0);
  }
  std::copy_n(playout_buffer_.begin(), audio_buffer.size(), audio_buffer.begin());
  playout_buffer_.erase(playout_buffer_.begin(), playout_buffer_.begin() + audio_buffer.size());
  // Audio kept back here adds to the delay the engine sees.
  playout_delay_ms_ = playout_delay_ms + int(playout_buffer_.size() / playout_channels_ * 1000 /
                                             std::max<uint32_t>(1, playout_rate_));
}

void FineAudioBuffer::DeliverRecordedData(std::span<const int16_t> audio_buffer, int record_delay_ms) {
  std::lock_guard<std::mutex> lock(record_mutex_);
  // Samples that arrive while no record rate is known are dropped, not stored.
  if (!IsReadyForRecord()) return;
  record_buffer_.insert(record_buffer_.end(), audio_buffer.begin(), audio_buffer.end());
  const size_t block = record_samples_per_10ms_ * record_channels_;
  size_t pos = 0;
  // At 480 samples per block, 512 captured samples deliver one block and leave 32 waiting.
  while (record_buffer_.size() - pos >= block) {
    audio_device_buffer_->SetRecordedBuffer(record_buffer_.data() + pos, record_samples_per_10ms_);
    // The delays must be set before the delivery below, which reads them.
    audio_device_buffer_->SetVQEData(playout_delay_ms_, record_delay_ms);
    audio_device_buffer_->DeliverRecordedData();
    pos += block;
  }
  // Delivered samples are removed once after the loop, which saves shifting the remainder for
  // every block.
  record_buffer_.erase(record_buffer_.begin(), record_buffer_.begin() + pos);
}

}  // namespace webrtc
