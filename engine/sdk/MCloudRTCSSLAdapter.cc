#include "engine/sdk/MCloudRTCSSLAdapter.h"

#include <openssl/ssl.h>

bool MCloudRTCInitializeSSL() {
  return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1;
}

// OpenSSL 3 frees itself at exit; there is nothing to undo before then.
bool MCloudRTCCleanupSSL() { return true; }
