/*
 * Copies the root window into a System V memory segment shared with the X server and converts it
 * to NV12, scaling it down on request. Open sets up the connection, image and segment step by
 * step; when a step fails, the destructor releases whatever exists so far. Xlib reports errors
 * through handlers rather than return values alone, so the handlers here mark the display in a
 * mutex-guarded set, which Open, Grab and the destructor consult.
 */
#include "platform/media/screen_capture_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <libyuv.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace platform::media {

namespace {

// X errors are process-wide: ours are noted on the display they belong to, the others go to the
// handler that was installed before.
std::mutex g_displays_mutex;
std::set<Display*> g_displays;
std::set<Display*> g_failed;
XErrorHandler g_previous = nullptr;

int OnXError(Display* display, XErrorEvent* event) {
  {
    std::lock_guard<std::mutex> lock(g_displays_mutex);
    if (g_displays.count(display)) {
      g_failed.insert(display);
      return 0;
    }
  }
  return g_previous ? g_previous(display, event) : 0;
}

void Track(Display* display) {
  static std::once_flag once;
  // Installed once only: a second call could get OnXError back as the previous handler, which
  // would then call itself without end.
  std::call_once(once, [] { g_previous = XSetErrorHandler(OnXError); });
  std::lock_guard<std::mutex> lock(g_displays_mutex);
  g_displays.insert(display);
}

void Untrack(Display* display) {
  std::lock_guard<std::mutex> lock(g_displays_mutex);
  g_displays.erase(display);
  g_failed.erase(display);
}

// Whether an X error came for the display since the last call.
bool TakeFailure(Display* display) {
  std::lock_guard<std::mutex> lock(g_displays_mutex);
  return g_failed.erase(display) > 0;
}

// The server went away: the display is dead from now on, but the process lives on.
void OnIOExit(Display* display, void*) {
  std::lock_guard<std::mutex> lock(g_displays_mutex);
  g_failed.insert(display);
}

}  // namespace

struct X11ScreenCapture::X {
  Display* display = nullptr;
  Window root = 0;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool attached = false;
  std::shared_ptr<PixelBuffer> full;  // the screen in NV12 before scaling
};

X11ScreenCapture::X11ScreenCapture() : x_(std::make_unique<X>()) {}

X11ScreenCapture::~X11ScreenCapture() {
  if (!x_->display) return;
  // A pending mark, such as one left by a Grab that failed when the server went away, means the
  // detach request is skipped.
  if (x_->attached && !TakeFailure(x_->display)) {
    XShmDetach(x_->display, &x_->shm);
    XSync(x_->display, False);
  }
  if (x_->image) {
    x_->image->data = nullptr;  // the segment's, not Xlib's
    XDestroyImage(x_->image);
  }
  // shmaddr is null when Open stopped before shmat and -1 when shmat failed; neither may be
  // detached.
  if (x_->shm.shmaddr && x_->shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(x_->shm.shmaddr);
  // Must precede the close: once freed, the address could be given to a new display, whose entry
  // would then be erased.
  Untrack(x_->display);
  XCloseDisplay(x_->display);
}

std::unique_ptr<X11ScreenCapture> X11ScreenCapture::Open(const std::string& display, Error* error,
                                                         std::string* description) {
  auto fail = [&](Error e, const std::string& text) -> std::unique_ptr<X11ScreenCapture> {
    if (error) *error = e;
    if (description) *description = text;
    return nullptr;
  };
  std::unique_ptr<X11ScreenCapture> capture(new X11ScreenCapture());
  X& x = *capture->x_;
  x.display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!x.display) return fail(Error::kNoDisplay, "cannot open the X display");
  Track(x.display);
  XSetIOErrorExitHandler(x.display, OnIOExit, nullptr);
  if (!XShmQueryExtension(x.display)) return fail(Error::kNoSharedMemory, "no MIT-SHM extension");
  const int screen = DefaultScreen(x.display);
  x.root = RootWindow(x.display, screen);
  Visual* visual = DefaultVisual(x.display, screen);
  const int depth = DefaultDepth(x.display, screen);
  capture->width_ = DisplayWidth(x.display, screen);
  capture->height_ = DisplayHeight(x.display, screen);
  if (depth != 24 && depth != 32) return fail(Error::kUnsupportedFormat, "not a 24-bit screen");
  x.image = XShmCreateImage(x.display, visual, unsigned(depth), ZPixmap, nullptr, &x.shm, unsigned(capture->width_),
                            unsigned(capture->height_));
  // Depth counts colour bits, so a depth of 24 does not settle the pixel size; the conversion in
  // Grab needs four bytes in the order B, G, R, unused.
  if (!x.image || x.image->bits_per_pixel != 32 || x.image->byte_order != LSBFirst ||
      x.image->red_mask != 0xff0000 || x.image->blue_mask != 0xff) {
    return fail(Error::kUnsupportedFormat, "not a 32-bit BGRX image");
  }
  // The row length, padding included, is known only from the image, so the segment is sized after
  // it.
  x.shm.shmid = shmget(IPC_PRIVATE, size_t(x.image->bytes_per_line) * x.image->height, IPC_CREAT | 0600);
  if (x.shm.shmid < 0) return fail(Error::kNoSharedMemory, "shmget failed");
  x.shm.shmaddr = static_cast<char*>(shmat(x.shm.shmid, nullptr, 0));
  if (x.shm.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(x.shm.shmid, IPC_RMID, nullptr);
    return fail(Error::kNoSharedMemory, "shmat failed");
  }
  x.image->data = x.shm.shmaddr;
  x.shm.readOnly = False;
  const bool attached = XShmAttach(x.display, &x.shm);
  // XShmAttach only queues a request; this round trip brings any error in before TakeFailure
  // looks, and lets the server attach before the segment is marked for removal.
  XSync(x.display, False);
  shmctl(x.shm.shmid, IPC_RMID, nullptr);  // freed once both sides let go
  if (!attached || TakeFailure(x.display)) {
    return fail(Error::kNoSharedMemory, "the X server cannot attach the segment");
  }
  x.attached = true;
  if (error) *error = Error::kNone;
  return capture;
}

std::shared_ptr<PixelBuffer> X11ScreenCapture::Grab(CaptureSize fit) {
  X& x = *x_;
  // When the call itself returns 0, TakeFailure is not reached and the mark stays for the
  // destructor.
  if (!XShmGetImage(x.display, x.root, x.image, 0, 0, AllPlanes) || TakeFailure(x.display)) return nullptr;
  int w = width_, h = height_;
  if (fit.width >= 2 && fit.height >= 2 && (fit.width < w || fit.height < h)) {
    // The smaller ratio wins so that both sides fit, and the sides are cut to even numbers: a
    // scale of 0.5 turns 1366x768 into 682x384.
    const double scale = std::min(fit.width / w, fit.height / h);
    w = std::max(2, int(w * scale) & ~1);
    h = std::max(2, int(h * scale) & ~1);
  }
  const bool scaled = w != width_ || h != height_;
  // Made on the first scaled grab and reused by later ones, as it does not leave this object; out
  // is new each time because the caller keeps it.
  if (scaled && !x.full) x.full = PixelBuffer::Create(PixelFormat::kNV12, width_, height_);
  auto out = PixelBuffer::Create(PixelFormat::kNV12, w, h);
  PixelBuffer* nv12 = scaled ? x.full.get() : out.get();
  if (!out || !nv12) return nullptr;
  // Little-endian BGRX is libyuv's "ARGB".
  if (libyuv::ARGBToNV12(reinterpret_cast<const uint8_t*>(x.image->data), x.image->bytes_per_line,
                         nv12->planeData(0), nv12->planeStride(0), nv12->planeData(1), nv12->planeStride(1), width_,
                         height_) != 0) {
    return nullptr;
  }
  if (scaled) {
    libyuv::NV12Scale(nv12->planeData(0), nv12->planeStride(0), nv12->planeData(1), nv12->planeStride(1), width_,
                      height_, out->planeData(0), out->planeStride(0), out->planeData(1), out->planeStride(1), w, h,
                      libyuv::kFilterBilinear);
  }
  return out;
}

}  // namespace platform::media
