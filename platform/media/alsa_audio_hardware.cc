/*
 * Drives ALSA with blocking 16-bit interleaved transfers, and chooses which audio hardware the
 * process gets. Open creates a handle for each direction that has channels, and Read and Write
 * loop on theirs until the full count of frames is moved. CreateAudioHardware prefers an installed
 * factory, then ALSA if the environment asks for it, then a virtual device.
 */
#include "platform/media/alsa_audio_hardware.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/media/virtual_audio_device.h"

namespace platform::media {
namespace {

snd_pcm_t* OpenPcm(const std::string& device, snd_pcm_stream_t stream, int channels, double rate,
                   int frames) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), stream, 0) < 0) return nullptr;
  // Two periods of buffer, in microseconds: 480 frames at 48000 Hz give 20000.
  unsigned latency_us = unsigned(2e6 * frames / rate);
  // The 1 lets ALSA resample when the device lacks the rate.
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                         unsigned(rate), 1, latency_us) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

std::mutex& FactoryMutex() {
  static auto* m = new std::mutex();
  return *m;
}
AudioHardwareFactory& Factory() {
  static auto* f = new AudioHardwareFactory();
  return *f;
}

}  // namespace

AlsaAudioHardware::AlsaAudioHardware(std::string device) : device_(std::move(device)) {}

AlsaAudioHardware::~AlsaAudioHardware() { Close(); }

bool AlsaAudioHardware::Open(const Config& config) {
  // Releases the handles of an earlier Open, so opening again does not leak them.
  Close();
  config_ = config;
  if (config.input_channels > 0) {
    capture_ = OpenPcm(device_, SND_PCM_STREAM_CAPTURE, config.input_channels, config.sample_rate,
                       config.frames_per_period);
    // Nothing to undo: playback_ is still null after the Close above. A playback failure below has
    // to release the capture handle.
    if (!capture_) return false;
  }
  if (config.output_channels > 0) {
    playback_ = OpenPcm(device_, SND_PCM_STREAM_PLAYBACK, config.output_channels, config.sample_rate,
                        config.frames_per_period);
    if (!playback_) {
      Close();
      return false;
    }
  }
  // False when the config asks for no channels in either direction.
  return capture_ || playback_;
}

void AlsaAudioHardware::Close() {
  if (capture_) snd_pcm_close(capture_);
  if (playback_) snd_pcm_close(playback_);
  capture_ = playback_ = nullptr;
}

bool AlsaAudioHardware::Read(int16_t* samples, int frames) {
  if (!capture_) return false;
  int done = 0;
  while (done < frames) {
    // ALSA counts frames, the pointer counts samples: with 2 channels and 100 frames done, reading
    // goes on at sample 200.
    snd_pcm_sframes_t n = snd_pcm_readi(capture_, samples + done * config_.input_channels, frames - done);
    if (n < 0) {
      // Brings the stream back after an overrun or a suspend, silently (the 1), and the loop goes
      // on with the frames still wanted. Other errors end the read.
      if (snd_pcm_recover(capture_, int(n), 1) < 0) return false;
      continue;
    }
    done += int(n);
  }
  return true;
}

bool AlsaAudioHardware::Write(const int16_t* samples, int frames) {
  if (!playback_) return false;
  int done = 0;
  while (done < frames) {
    snd_pcm_sframes_t n =
        snd_pcm_writei(playback_, samples + done * config_.output_channels, frames - done);
    if (n < 0) {
      // As in Read, here for an underrun: frames already accepted are not written again.
      if (snd_pcm_recover(playback_, int(n), 1) < 0) return false;
      continue;
    }
    done += int(n);
  }
  return true;
}

// An empty function takes the factory away, and the environment decides again.
void SetAudioHardwareFactory(AudioHardwareFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory() = std::move(factory);
}

std::unique_ptr<AudioHardware> CreateAudioHardware() {
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // Runs with the mutex held, so the factory must not call SetAudioHardwareFactory or
    // CreateAudioHardware.
    if (Factory()) return Factory()();
  }
  const char* backend = std::getenv("MRTC_AUDIO_BACKEND");
  if (backend && std::strcmp(backend, "alsa") == 0) return std::make_unique<AlsaAudioHardware>();
  // One endpoint, never deleted, is shared by all the virtual devices made here.
  static auto* silent = new std::shared_ptr<VirtualAudioEndpoint>(
      std::make_shared<VirtualAudioEndpoint>(VirtualAudioEndpoint::Options{}));
  return std::make_unique<VirtualAudioHardware>(*silent);
}

}  // namespace platform::media
