/*
 * Drives a Linux camera node through V4L2 and delivers NV12 pictures. Open() opens the node and
 * enumerate() lists the usable formats; startStreaming then sets format and rate, maps and queues
 * the driver's buffers, switches the stream on and starts a thread in loop(). That thread takes
 * filled buffers, converts them, calls the handler and gives the buffers back. stopStreaming
 * undoes this in order: end the thread, stop the driver, release the mappings. streamMutex_ guards
 * starting and stopping, while the thread watches the atomic stop_.
 */
#include "platform/media/capture_v4l2_device.h"

#include <fcntl.h>
#include <libyuv.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::media {

namespace {

// The number of buffers asked for; the driver may grant another number, so the code that maps them
// goes by the count it returns.
constexpr uint32_t kBufferCount = 4;

// V4L2 expects unused and reserved fields of its request structures to be zero, hence the memset
// of the whole object. T has to be a plain C structure or union holder for that to be valid.
template <typename T>
T Zeroed() {
  T value;
  std::memset(&value, 0, sizeof(value));
  return value;
}

int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::shared_ptr<V4l2CaptureDevice> V4l2CaptureDevice::Open(const std::string& path, std::shared_ptr<V4l2Io> io) {
  if (!io) return nullptr;
  // O_NONBLOCK lets a dequeue without a filled buffer return EAGAIN, which loop() answers by
  // polling again, instead of blocking where stop_ would not be seen.
  int fd = io->Open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return nullptr;
  // The device owns the descriptor from here on, so a failed enumerate() closes it through the
  // destructor.
  std::shared_ptr<V4l2CaptureDevice> device(new V4l2CaptureDevice(path, io, fd));
  if (!device->enumerate()) return nullptr;
  return device;
}

V4l2CaptureDevice::V4l2CaptureDevice(std::string path, std::shared_ptr<V4l2Io> io, int fd)
    : path_(std::move(path)), io_(std::move(io)), fd_(fd) {}

V4l2CaptureDevice::~V4l2CaptureDevice() {
  stopStreaming();
  io_->Close(fd_);
}

bool V4l2CaptureDevice::enumerate() {
  auto cap = Zeroed<v4l2_capability>();
  if (io_->Ioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0) return false;
  // For a driver that reports per-node capabilities, device_caps describes this node, while
  // capabilities covers the whole physical device and may name functions that another node
  // provides.
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return false;
  // strnlen bounds the read to the field in case the card name fills it without a terminator.
  name_.assign(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof(cap.card)));

  // Enumeration normally ends when the driver rejects an index; the limit of 64 here and in the
  // inner loops stops a driver that never does.
  for (uint32_t index = 0; index < 64; ++index) {
    auto desc = Zeroed<v4l2_fmtdesc>();
    desc.index = index;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_->Ioctl(fd_, VIDIOC_ENUM_FMT, &desc) < 0) break;
    uint32_t subtype;
    if (desc.pixelformat == V4L2_PIX_FMT_NV12) {
      subtype = kCapturePixelFormat420f;
    } else if (desc.pixelformat == V4L2_PIX_FMT_YUYV) {
      subtype = kCapturePixelFormat420v;
    } else {
      continue;
    }
    for (uint32_t sizeIndex = 0; sizeIndex < 64; ++sizeIndex) {
      auto size = Zeroed<v4l2_frmsizeenum>();
      size.index = sizeIndex;
      size.pixel_format = desc.pixelformat;
      if (io_->Ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
      int width, height;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        width = static_cast<int>(size.discrete.width);
        height = static_cast<int>(size.discrete.height);
      } else {
        // A stepwise or continuous range is offered as its largest size alone.
        width = static_cast<int>(size.stepwise.max_width);
        height = static_cast<int>(size.stepwise.max_height);
      }
      if (width < 2 || height < 2 || width > 16384 || height > 16384) continue;
      CaptureDeviceFormat format{subtype, width, height, {}};
      for (uint32_t rateIndex = 0; rateIndex < 64; ++rateIndex) {
        auto interval = Zeroed<v4l2_frmivalenum>();
        interval.index = rateIndex;
        interval.pixel_format = desc.pixelformat;
        interval.width = static_cast<uint32_t>(width);
        interval.height = static_cast<uint32_t>(height);
        if (io_->Ioctl(fd_, VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0) break;
        // The shortest interval of a range is the highest rate, so stepwise.min is the one to
        // take.
        const v4l2_fract& f = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
        if (f.numerator == 0 || f.denominator == 0) continue;
        // An interval is seconds per frame, so the rate is its inverse: 1/30 gives 30 fps,
        // 1001/30000 about 29.97. Zero terms were skipped above, which also rules out a division
        // by zero.
        double rate = static_cast<double>(f.denominator) / f.numerator;
        format.videoSupportedFrameRateRanges.push_back({rate, rate});
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
      }
      // A size for which no usable interval was reported still needs a rate, so it is listed at 30
      // fps.
      if (format.videoSupportedFrameRateRanges.empty()) format.videoSupportedFrameRateRanges.push_back({30, 30});
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) sizeIndex = 64;  // one entry for a range
      // Taken before the push_back, formats_.size() is the index the new format is about to get;
      // startStreaming uses that index to find the driver's pixel format again.
      driverFourcc_[formats_.size()] = desc.pixelformat;
      formats_.push_back(std::move(format));
    }
  }
  return !formats_.empty();
}

bool V4l2CaptureDevice::startStreaming(FrameHandler handler, std::string* error) {
  // Shared exit for failures once the lock is held: it reports errno as text and gives back the
  // buffers mapped so far.
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    releaseBuffers();
    return false;
  };
  // Runs before the lock is taken, as stopStreaming locks streamMutex_ itself.
  stopStreaming();
  auto active = activeFormat();
  if (!active && !formats_.empty()) active = formats_.front();
  auto it = std::find(formats_.begin(), formats_.end(), *active);
  if (it == formats_.end()) {
    if (error) *error = "format not offered by the device";
    return false;
  }
  const uint32_t fourcc = driverFourcc_[static_cast<size_t>(it - formats_.begin())];
  std::lock_guard<std::mutex> lock(streamMutex_);

  auto fmt = Zeroed<v4l2_format>();
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = static_cast<uint32_t>(active->width);
  fmt.fmt.pix.height = static_cast<uint32_t>(active->height);
  fmt.fmt.pix.pixelformat = fourcc;
  fmt.fmt.pix.field = V4L2_FIELD_NONE;
  if (io_->Ioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) return fail("VIDIOC_S_FMT");
  // The driver may adjust the size; frames are taken at what it settled on.
  const int width = static_cast<int>(fmt.fmt.pix.width);
  const int height = static_cast<int>(fmt.fmt.pix.height);

  double rate = activeFrameRate();
  if (rate > 0) {
    auto parm = Zeroed<v4l2_streamparm>();
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe.numerator = 1000;
    // The rate is passed as an interval with thousandths of a frame kept: 29.97 fps becomes
    // 1000/29970.
    parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(rate * 1000 + 0.5);
    io_->Ioctl(fd_, VIDIOC_S_PARM, &parm);  // not every driver lets the rate be set
  }

  auto req = Zeroed<v4l2_requestbuffers>();
  req.count = kBufferCount;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (io_->Ioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return fail("VIDIOC_REQBUFS");
  for (uint32_t i = 0; i < req.count; ++i) {
    auto buf = Zeroed<v4l2_buffer>();
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = i;
    if (io_->Ioctl(fd_, VIDIOC_QUERYBUF, &buf) < 0) return fail("VIDIOC_QUERYBUF");
    void* address = io_->Mmap(buf.length, fd_, static_cast<off_t>(buf.m.offset));
    if (address == MAP_FAILED) return fail("mmap");
    // Recorded before the buffer is queued, so that fail() also unmaps it when VIDIOC_QBUF is
    // refused.
    mappings_.push_back({address, buf.length});
    if (io_->Ioctl(fd_, VIDIOC_QBUF, &buf) < 0) return fail("VIDIOC_QBUF");
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (io_->Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) return fail("VIDIOC_STREAMON");
  // An earlier stopStreaming leaves stop_ true, so it is cleared before the new thread first reads
  // it.
  stop_ = false;
  // This copy is for a restart in activeConfigurationChanged. The thread gets its own and so has
  // no need of the lock to read handler_.
  handler_ = handler;
  thread_ = std::thread([this, fourcc, width, height, handler = std::move(handler)] {
    loop(fourcc, width, height, handler);
  });
  return true;
}

void V4l2CaptureDevice::loop(uint32_t fourcc, int width, int height, FrameHandler handler) {
  while (!stop_) {
    // The 100 ms time-out bounds how long an idle camera keeps the thread from noticing stop_.
    int ready = io_->PollReadable(fd_, 100);
    // A failed poll or dequeue ends the thread, but thread_ stays joinable and the buffers stay
    // mapped until stopStreaming cleans up.
    if (ready < 0) break;
    if (ready == 0) continue;
    auto buf = Zeroed<v4l2_buffer>();
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (io_->Ioctl(fd_, VIDIOC_DQBUF, &buf) < 0) {
      if (errno == EAGAIN) continue;
      break;
    }
    if (buf.index < mappings_.size()) {
      const auto* src = static_cast<const uint8_t*>(mappings_[buf.index].address);
      // Never trust more bytes than the mapping holds, whatever the driver reports as used.
      const size_t used = std::min<size_t>(buf.bytesused, mappings_[buf.index].length);
      auto out = PixelBuffer::Create(PixelFormat::kNV12, width, height);
      bool converted = false;
      // A short buffer is dropped rather than read past its data: 640x480 needs 614400 bytes as
      // YUYV and 460800 as NV12.
      if (out && fourcc == V4L2_PIX_FMT_YUYV && used >= static_cast<size_t>(width) * height * 2) {
        converted = libyuv::YUY2ToNV12(src, width * 2, out->planeData(0), out->planeStride(0),
                                       out->planeData(1), out->planeStride(1), width, height) == 0;
      } else if (out && fourcc == V4L2_PIX_FMT_NV12 &&
                 used >= static_cast<size_t>(width) * height * 3 / 2) {
        converted = libyuv::NV12Copy(src, width, src + static_cast<size_t>(width) * height, width,
                                     out->planeData(0), out->planeStride(0), out->planeData(1),
                                     out->planeStride(1), width, height) == 0;
      }
      // The time is read from the monotonic clock after conversion; the driver's own buffer
      // timestamp is not used.
      if (converted) handler({out, MediaTime::Make(MonotonicNs(), 1000000000)});
    }
    // The buffer goes back even when its picture was dropped, otherwise the driver would run out
    // of buffers to fill. The handler has returned by now and its picture is a separate copy.
    io_->Ioctl(fd_, VIDIOC_QBUF, &buf);
  }
}

void V4l2CaptureDevice::activeConfigurationChanged() {
  FrameHandler handler;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    // A device that is not streaming has nothing to restart; the new settings are read at the next
    // start.
    if (!thread_.joinable()) return;
    handler = handler_;
  }
  startStreaming(std::move(handler), nullptr);  // the driver takes a new format only when stopped
}

void V4l2CaptureDevice::stopStreaming() {
  std::lock_guard<std::mutex> lock(streamMutex_);
  if (!thread_.joinable() && mappings_.empty()) return;
  stop_ = true;
  // The thread reads the mapped memory, so it must have ended before releaseBuffers() unmaps it.
  // loop() itself does not take streamMutex_, so joining with the lock held can finish.
  if (thread_.joinable()) thread_.join();
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  io_->Ioctl(fd_, VIDIOC_STREAMOFF, &type);
  releaseBuffers();
}

// Called with streamMutex_ held. Unmapping comes first because a driver may refuse to free buffers
// that are still mapped; a request for zero buffers then frees them. With no mappings it does
// nothing.
void V4l2CaptureDevice::releaseBuffers() {
  for (const auto& m : mappings_) io_->Munmap(m.address, m.length);
  if (!mappings_.empty()) {
    auto req = Zeroed<v4l2_requestbuffers>();
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    io_->Ioctl(fd_, VIDIOC_REQBUFS, &req);
  }
  mappings_.clear();
}

}  // namespace platform::media
