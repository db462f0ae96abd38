#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace rtc {

// The two queues behind a datagram BIO. One BIO_write is one outgoing datagram, one BIO_read returns one
// whole incoming datagram: DTLS records must not be merged or split the way a byte-stream BIO would.
struct DatagramQueues {
  std::deque<std::vector<uint8_t>> incoming;
  std::vector<std::vector<uint8_t>> outgoing;
};

// A new BIO over `queues`, which must outlive it. The BIO does not own the queues.
BIO* CreateDatagramBio(DatagramQueues* queues);

}  // namespace rtc
