/*
 * Keeps RSA key bytes under a tag and key class, in a map and, when a directory is set, in one
 * file per item. addItem parses the bytes before storing them; copyKey takes them from the map or
 * else the file and parses them anew for the caller. One mutex guards the map, the directory path
 * and the file work, while parsing runs outside it. An entry in the map wins over its file, so a
 * file changed on disk goes unnoticed once loaded.
 */
#include "sdk/util/RSAKeyStore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr size_t kMaxKeyFile = 64 * 1024;

// A tag becomes part of a file name, so '/' and other characters outside this set are refused; 128
// bytes pass, 129 do not.
bool SafeTag(const std::string& tag) {
  if (tag.empty() || tag.size() > 128) return false;
  for (char c : tag) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return tag != "." && tag != "..";
}

bool WriteOwnerOnly(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open counts only for a file it creates, so an existing one is narrowed here
  // before the key bytes go in.
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    // Checked before the insert, so the vector stays within the limit: 65536 bytes pass, one more
    // gives nullopt.
    if (n < 0 || bytes.size() + static_cast<size_t>(n) > kMaxKeyFile) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

RSAKeyStore& RSAKeyStore::shared() {
  // The object is never deleted, so it can still be used while other statics are destroyed at
  // exit.
  static RSAKeyStore* store = new RSAKeyStore();
  return *store;
}

RSAKeyRef RSAKeyStore::keyFromPkcs1(const std::vector<uint8_t>& der, KeyClass keyClass) {
  if (der.empty() || der.size() > kMaxKeyFile) return nullptr;
  const unsigned char* p = der.data();
  const long len = static_cast<long>(der.size());
  EVP_PKEY* key = keyClass == KeyClass::kPublic ? d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, len)
                                                : d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, len);
  if (!key) return nullptr;
  // The parser moves p past what it read, so extra bytes after the key are caught here.
  if (p != der.data() + der.size() || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return RSAKeyRef(key, EVP_PKEY_free);
}

// Reads directory_, so the caller must hold mutex_.
std::optional<std::string> RSAKeyStore::filePathLocked(const std::string& tag,
                                                       KeyClass keyClass) const {
  if (directory_.empty() || !SafeTag(tag)) return std::nullopt;
  return directory_ + "/" + tag + (keyClass == KeyClass::kPublic ? ".pub.der" : ".priv.der");
}

void RSAKeyStore::deleteItem(const std::string& tag, KeyClass keyClass) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.erase({tag, keyClass});
  if (auto path = filePathLocked(tag, keyClass)) ::unlink(path->c_str());
}

RSAKeyStore::Status RSAKeyStore::addItem(const std::string& tag, KeyClass keyClass,
                                         const std::vector<uint8_t>& der) {
  if (tag.empty() || !keyFromPkcs1(der, keyClass)) return Status::kError;
  std::lock_guard<std::mutex> lock(mutex_);
  if (items_.count({tag, keyClass})) return Status::kDuplicateItem;
  if (auto path = filePathLocked(tag, keyClass)) {
    // The file goes first: if it fails, the map gets no entry and a later addItem is not answered
    // with kDuplicateItem.
    if (!WriteOwnerOnly(*path, der)) return Status::kError;
  }
  items_[{tag, keyClass}] = der;
  return Status::kSuccess;
}

RSAKeyRef RSAKeyStore::copyKey(const std::string& tag, KeyClass keyClass) {
  std::vector<uint8_t> der;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = items_.find({tag, keyClass});
    if (it != items_.end()) {
      der = it->second;
    } else if (auto path = filePathLocked(tag, keyClass)) {
      auto bytes = ReadSmallFile(*path);
      if (!bytes) return nullptr;
      der = *bytes;
      items_[{tag, keyClass}] = der;
    } else {
      return nullptr;
    }
  }
  return keyFromPkcs1(der, keyClass);
}

bool RSAKeyStore::setPersistentDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path.empty()) {
    directory_.clear();
    return true;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return false;
  }
  if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  // Set only after the checks, so a failure leaves the earlier directory in use.
  directory_ = path;
  return true;
}
