/*
 * Wraps an OpenSSL SHA-256 context behind a pointer, so the header needs no OpenSSL include. It is
 * initialised on construction, fed by Add and AddZeros, and ended and turned into hex by Finish.
 */
#include "config/sha256.h"

#include <openssl/sha.h>

#include <algorithm>

namespace setup {

struct Sha256::Context {
  SHA256_CTX sha;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) { SHA256_Init(&context_->sha); }

Sha256::~Sha256() = default;

void Sha256::Add(const void* bytes, std::size_t size) { SHA256_Update(&context_->sha, bytes, size); }

void Sha256::AddZeros(unsigned long long size) {
  // Zeros are fed from one shared 64 KiB buffer in chunks. For example, 150000 zeros go in as
  // 65536, 65536 and 18928.
  static const unsigned char kZeros[64 * 1024] = {};
  while (size > 0) {
    std::size_t now = static_cast<std::size_t>(std::min<unsigned long long>(size, sizeof kZeros));
    Add(kZeros, now);
    size -= now;
  }
}

std::string Sha256::Finish() {
  unsigned char bytes[SHA256_DIGEST_LENGTH];
  SHA256_Final(bytes, &context_->sha);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    // High nibble first, so byte 0x3a gives "3a".
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace setup
