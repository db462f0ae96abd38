#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct evp_pkey_st;

// A reference to an RSA key. Shared ownership: whoever holds a reference keeps the key alive, and
// nobody frees a key that someone else still holds.
using RSAKeyRef = std::shared_ptr<evp_pkey_st>;

// The RSA encryptor's key store: bare PKCS#1 key bytes by application tag and key class. Kept in
// memory; with a persistent directory set, items are also written there as owner-only files (the
// directory 0700, each file 0600) and read back when memory does not hold them. Safe from any
// thread.
class RSAKeyStore {
 public:
  enum class KeyClass { kPublic, kPrivate };
  enum class Status { kSuccess, kDuplicateItem, kError };

  static RSAKeyStore& shared();

  // Removes the item with this tag and class (memory and directory).
  void deleteItem(const std::string& tag, KeyClass keyClass);
  // Stores the key bytes; kDuplicateItem when an item with this tag and class exists (it is kept);
  // kError for bytes that are not a PKCS#1 RSA key of the class.
  Status addItem(const std::string& tag, KeyClass keyClass, const std::vector<uint8_t>& der);
  // A key reference for the item, or nullptr.
  RSAKeyRef copyKey(const std::string& tag, KeyClass keyClass);

  // An empty path keeps the store in memory only. False when the directory cannot be made
  // owner-only.
  bool setPersistentDirectory(const std::string& path);

  // A key from bare PKCS#1 bytes (RSAPublicKey or RSAPrivateKey), nullptr when they are not one.
  static RSAKeyRef keyFromPkcs1(const std::vector<uint8_t>& der, KeyClass keyClass);

 private:
  using Key = std::pair<std::string, KeyClass>;

  std::optional<std::string> filePathLocked(const std::string& tag, KeyClass keyClass) const;

  std::mutex mutex_;
  std::map<Key, std::vector<uint8_t>> items_;
  std::string directory_;
};
