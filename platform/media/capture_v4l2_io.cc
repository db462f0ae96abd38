/*
 * Forwards the V4L2 camera's system calls to the C library, repeating ioctl and poll when a signal
 * interrupts them.
 */
#include "platform/media/capture_v4l2_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace platform::media {

namespace {

class SystemV4l2Io : public V4l2Io {
 public:
  // O_CLOEXEC keeps the camera descriptor from leaking into programs the process starts.
  int Open(const char* path, int flags) override { return ::open(path, flags | O_CLOEXEC); }
  int Close(int fd) override { return ::close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    int r;
    do {
      r = ::ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
  }
  void* Mmap(size_t length, int fd, off_t offset) override {
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  }
  int Munmap(void* address, size_t length) override { return ::munmap(address, length); }
  int PollReadable(int fd, int timeout_ms) override {
    pollfd p{fd, POLLIN, 0};
    int r;
    // Each retry starts the full time-out again, so signals can stretch the wait beyond
    // timeout_ms.
    do {
      r = ::poll(&p, 1, timeout_ms);
    } while (r == -1 && errno == EINTR);
    return r;
  }
};

}  // namespace

// One stateless instance serves the whole process; C++ makes its first construction thread-safe.
std::shared_ptr<V4l2Io> V4l2Io::System() {
  static const std::shared_ptr<V4l2Io> io = std::make_shared<SystemV4l2Io>();
  return io;
}

}  // namespace platform::media
