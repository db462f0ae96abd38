#pragma once

// Test PKI made with the openssl command line: a CA and server certificates it signs.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

struct TestPki {
  std::string dir;
  std::string caCert;

  // A fresh CA in a new temporary folder.
  static TestPki Create() {
    char tmpl[] = "/tmp/mrtc-pki-XXXXXX";
    TestPki pki;
    pki.dir = mkdtemp(tmpl);
    pki.caCert = pki.dir + "/ca.pem";
    Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=mrtc-test-ca -keyout " + pki.dir +
        "/ca.key -out " + pki.caCert + " -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign");
    return pki;
  }

  // Writes <name>.pem and <name>.key for the subject alternative names `san` (e.g. "DNS:localhost,IP:127.0.0.1").
  // With selfSigned the certificate is not issued by the CA.
  std::string Issue(const std::string& name, const std::string& san, bool selfSigned = false) const {
    std::string base = dir + "/" + name;
    if (selfSigned) {
      Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " + base +
          ".key -out " + base + ".pem -addext subjectAltName=" + san);
      return base;
    }
    Run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + base + ".key -out " + base +
        ".csr");
    std::ofstream(base + ".ext") << "subjectAltName=" << san << "\n";
    Run("openssl x509 -req -in " + base + ".csr -CA " + caCert + " -CAkey " + dir + "/ca.key -CAcreateserial -days 2 -out " +
        base + ".pem -extfile " + base + ".ext");
    return base;
  }

  void Remove() const { if (!getenv("MRTC_KEEP_PKI")) std::filesystem::remove_all(dir); }

  static void Run(const std::string& cmd) { (void)std::system((cmd + " >/dev/null 2>&1").c_str()); }
};

}  // namespace testing_support
