// SHA-256 over bytes handed in piece by piece: the manifest's digest of a
// package file, and the copies' digest of what they write, come from here.
#ifndef SETUP_CONFIG_SHA256_H_
#define SETUP_CONFIG_SHA256_H_

#include <cstddef>
#include <memory>
#include <string>

namespace setup {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Add(const void* bytes, std::size_t size);
  // Adds `size` zero bytes: a hole of a sparse file reads as zeros.
  void AddZeros(unsigned long long size);
  // The digest of everything added, as 64 lower-case hexadecimal digits.
  // Ends the digest: nothing is to be added after it.
  std::string Finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace setup

#endif  // SETUP_CONFIG_SHA256_H_
