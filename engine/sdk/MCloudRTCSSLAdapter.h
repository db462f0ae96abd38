#pragma once

// Process-wide TLS library set-up and clean-up, around every use of the engine. True on success.
bool MCloudRTCInitializeSSL();
bool MCloudRTCCleanupSSL();
