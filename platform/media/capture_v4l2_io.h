#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace platform::media {

// The system calls the V4L2 camera makes, behind one seam so that its ioctl sequencing can be
// tested without a kernel driver. The system implementation forwards to the C library.
class V4l2Io {
 public:
  virtual ~V4l2Io() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  // Retries on EINTR; -1 with errno set on failure.
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int fd, off_t offset) = 0;  // MAP_FAILED on failure
  virtual int Munmap(void* address, size_t length) = 0;
  // >0 when a buffer can be dequeued, 0 on time-out, -1 on error.
  virtual int PollReadable(int fd, int timeout_ms) = 0;

  static std::shared_ptr<V4l2Io> System();
};

}  // namespace platform::media
