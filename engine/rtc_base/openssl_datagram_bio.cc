/*
 * Implements an OpenSSL BIO that passes whole datagrams between an SSL object and two in-memory
 * queues. The owner fills the incoming queue and OpenSSL takes one entry per read; a write appends
 * one entry to the outgoing queue for the owner to send. The callbacks find the queues through the
 * BIO's data pointer, which is set right after creation.
 */
#include "engine/rtc_base/openssl_datagram_bio.h"

#include <openssl/bio.h>

#include <algorithm>
#include <cstring>

namespace rtc {
namespace {

DatagramQueues* Queues(BIO* bio) { return static_cast<DatagramQueues*>(BIO_get_data(bio)); }

int DatagramWrite(BIO* bio, const char* data, int len) {
  BIO_clear_retry_flags(bio);
  if (len < 0) return -1;
  auto* q = Queues(bio);
  q->outgoing.emplace_back(reinterpret_cast<const uint8_t*>(data),
                           reinterpret_cast<const uint8_t*>(data) + len);
  return len;
}

int DatagramRead(BIO* bio, char* out, int len) {
  BIO_clear_retry_flags(bio);
  auto* q = Queues(bio);
  if (q->incoming.empty()) {
    // The retry flag makes SSL_get_error report SSL_ERROR_WANT_READ for an empty queue, not a
    // fatal error, so the caller can resume when a datagram arrives.
    BIO_set_retry_read(bio);
    return -1;
  }
  std::vector<uint8_t> datagram = std::move(q->incoming.front());
  q->incoming.pop_front();
  // A datagram larger than the reader's buffer loses its tail, as a datagram socket would.
  int n = std::min<int>(len, static_cast<int>(datagram.size()));
  if (n > 0) std::memcpy(out, datagram.data(), static_cast<size_t>(n));
  return n;
}

int DatagramPuts(BIO* bio, const char* str) {
  return DatagramWrite(bio, str, static_cast<int>(std::strlen(str)));
}

long DatagramCtrl(BIO* bio, int cmd, long /*num*/, void* /*ptr*/) {
  auto* q = Queues(bio);
  switch (cmd) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_PENDING:
      return q->incoming.empty() ? 0 : static_cast<long>(q->incoming.front().size());
    case BIO_CTRL_WPENDING:
      return 0;
    case BIO_CTRL_EOF:
      return 0;
    case BIO_CTRL_DGRAM_QUERY_MTU:
      // The adapter sets the link MTU itself.
      return 0;
    // With a link MTU of 1200, this overhead leaves 1172 bytes for DTLS data in a datagram.
    case BIO_CTRL_DGRAM_GET_MTU_OVERHEAD:
      // UDP over IPv4, the usual path; the packet transport adds nothing else.
      return 28;
    default:
      return 0;
  }
}

int DatagramCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Only detaches the queues: they belong to the creator of the BIO.
int DatagramDestroy(BIO* bio) {
  if (!bio) return 0;
  BIO_set_data(bio, nullptr);
  BIO_set_init(bio, 0);
  return 1;
}

// Built once, on first use, and shared by all BIOs made here; initialisation of a local static is
// thread-safe.
BIO_METHOD* Method() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "rtc datagram");
    BIO_meth_set_write(m, DatagramWrite);
    BIO_meth_set_read(m, DatagramRead);
    BIO_meth_set_puts(m, DatagramPuts);
    BIO_meth_set_ctrl(m, DatagramCtrl);
    BIO_meth_set_create(m, DatagramCreate);
    BIO_meth_set_destroy(m, DatagramDestroy);
    return m;
  }();
  return method;
}

}  // namespace

BIO* CreateDatagramBio(DatagramQueues* queues) {
  BIO* bio = BIO_new(Method());
  if (bio) BIO_set_data(bio, queues);
  return bio;
}

}  // namespace rtc
