// The envelope reader on arbitrary messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cindra_core/source/kcp/skcp_envelope.h"

// Installs ten keys once per process, then decodes the input as one envelope. The result is
// ignored, so an input fails only by crashing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool keys = skcp_set_envelope_keys({"k0", "k1-longer-key", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"});
  (void)keys;
  std::string out;
  skcp_envelope_decode(reinterpret_cast<const char*>(data), size, &out);
  return 0;
}
