#include "update/copy_engine.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/write_all.h"
#include "update/disk_folder.h"
#include "update/extended_attributes.h"
#include "update/file_modes.h"

namespace setup {
namespace {

// Fallback for file systems without in-kernel copies.
void CopyByBuffer(int in, int out, std::size_t chunk, const std::string& destination,
                  const std::function<void()>& after_chunk) {
  std::vector<char> buffer(std::min(chunk, std::size_t{4} << 20));
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno(destination);
    if (got == 0) return;
    if (int error = common::WriteAll(out, buffer.data(), static_cast<std::size_t>(got)))
      Throw(error, destination);
    after_chunk();
  }
}

// A copy through memory moves this much at a time: small enough to stay in
// the processor's cache between the digest's read and the write's.
constexpr std::size_t kBufferBytes = std::size_t{256} << 10;
// How much is written before the disk is told to start on it.
constexpr off_t kWriteBackStretch = off_t{32} << 20;

// Direct writes go from the copy's buffer to the disk without a stop in the
// page cache, which spares a copy of every byte in the kernel, and the
// pages it would take. They need the buffer's address, the file offset and
// the length to be multiples of a block; the file's last bytes go through
// the cache. The buffer is larger then: each write waits for the disk.
constexpr std::size_t kDirectBlock = 4096;
constexpr std::size_t kDirectBufferBytes = std::size_t{8} << 20;

// Memory at an address direct writes take.
class AlignedBuffer {
 public:
  void Resize(std::size_t size) {
    if (size > capacity_) {
      void* memory = nullptr;
      std::size_t rounded = (size + kDirectBlock - 1) / kDirectBlock * kDirectBlock;
      if (::posix_memalign(&memory, kDirectBlock, rounded) != 0) throw std::bad_alloc();
      memory_.reset(static_cast<char*>(memory));
      capacity_ = size;
    }
    size_ = size;
  }
  char* data() const { return memory_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* memory) const { std::free(memory); }
  };
  std::unique_ptr<char, Free> memory_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Direct writes on `out` for as long as the object lives, where the file
// system takes them; off again for the rest of the file from Stop() on.
class DirectWrites {
 public:
  DirectWrites(int out, bool wanted) : out_(out) {
    int flags = wanted ? ::fcntl(out_, F_GETFL) : -1;
    on_ = flags >= 0 && ::fcntl(out_, F_SETFL, flags | O_DIRECT) == 0;
  }
  ~DirectWrites() { Stop(); }
  DirectWrites(const DirectWrites&) = delete;
  DirectWrites& operator=(const DirectWrites&) = delete;

  bool on() const { return on_; }
  void Stop() {
    if (!on_) return;
    on_ = false;
    int flags = ::fcntl(out_, F_GETFL);
    if (flags >= 0) ::fcntl(out_, F_SETFL, flags & ~O_DIRECT);
  }
  // How much of `size` bytes at `offset` to write in one call: whole blocks
  // while direct writes go on, the rest once they have stopped.
  std::size_t Part(off_t offset, std::size_t size) {
    if (!on_) return size;
    if (offset % static_cast<off_t>(kDirectBlock) != 0 || size < kDirectBlock) {
      Stop();
      return size;
    }
    return size - size % kDirectBlock;
  }

 private:
  int out_;
  bool on_ = false;
};

// Hashes the buffers a copy reads, in order, on a thread of its own, while
// the copy writes them and reads the next: the digest costs the copy no time
// where a second core is free. Each buffer is reused only once hashed.
class HashingAlongside {
 public:
  HashingAlongside(Sha256& digest, std::size_t buffer_bytes) : digest_(digest) {
    for (Slot& slot : slots_) slot.bytes.Resize(buffer_bytes);
    thread_ = std::thread([this] { HashInTurn(); });
  }
  ~HashingAlongside() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  HashingAlongside(const HashingAlongside&) = delete;
  HashingAlongside& operator=(const HashingAlongside&) = delete;

  // The next buffer to read into, once its last content is hashed.
  AlignedBuffer& Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[next_];
    changed_.wait(lock, [&slot] { return !slot.waiting; });
    return slot.bytes;
  }
  // Hands the first `size` bytes of the buffer Next() gave for hashing; it
  // may still be written from meanwhile, not read into.
  void Hand(std::size_t size) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[next_].size = size;
      slots_[next_].waiting = true;
      next_ = (next_ + 1) % kSlots;
    }
    changed_.notify_all();
  }
  // Waits until everything handed is hashed.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
      for (const Slot& slot : slots_)
        if (slot.waiting) return false;
      return true;
    });
  }

 private:
  static constexpr std::size_t kSlots = 4;
  struct Slot {
    AlignedBuffer bytes;
    std::size_t size = 0;
    bool waiting = false;  // handed, not yet hashed
  };

  void HashInTurn() {
    for (std::size_t turn = 0;; turn = (turn + 1) % kSlots) {
      Slot& slot = slots_[turn];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slot.waiting || ending_; });
        if (!slot.waiting) return;
      }
      digest_.Add(slot.bytes.data(), slot.size);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.waiting = false;
      }
      changed_.notify_all();
    }
  }

  Sha256& digest_;
  Slot slots_[kSlots];
  std::size_t next_ = 0;
  bool ending_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

bool IsUnsupportedCopy(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// Starts writing what was just copied to the disk without waiting for it, so
// that the disk works while the next chunk is copied and the flush at the
// end has little left to do. Only a hint: the flush reports any error.
void StartWriteBack(int out, off_t from, off_t length) {
  ::sync_file_range(out, from, length, SYNC_FILE_RANGE_WRITE);
}

// Moves chunks with one in-kernel call until the end of the file. Returns
// false, having copied nothing, when the call does not work between these
// two files, so that the caller can try the next way.
template <typename Call>
bool CopyInKernel(int out, off_t& copied, const std::string& destination,
                  const std::function<void()>& after_chunk, Call call) {
  for (;;) {
    ssize_t n = call();
    if (n > 0) {
      StartWriteBack(out, copied, n);
      copied += n;
      after_chunk();
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (copied > 0 || !IsUnsupportedCopy(errno)) ThrowErrno(destination);
    return false;
  }
}

// Copies the bytes [from, to) of `in` to the same place in `out`, in the
// kernel where it can, else through a buffer; stops early where the source
// ends sooner.
void CopySegment(int in, int out, off_t from, off_t to, std::size_t chunk,
                 const std::string& destination, const std::function<void()>& after_chunk,
                 Sha256* digest) {
  off_t in_at = from;
  off_t out_at = from;
  off_t written_back = from;  // the write-back has been started up to here
  bool in_kernel = digest == nullptr;
  AlignedBuffer own_buffer;
  std::optional<HashingAlongside> hashing;
  // Only a hashed copy goes through memory from the start; its chunks must
  // be whole blocks for direct writes (a test's small chunks are not).
  DirectWrites direct(out, digest != nullptr && from % static_cast<off_t>(kDirectBlock) == 0 &&
                               chunk % kDirectBlock == 0);
  if (digest != nullptr) {
    hashing.emplace(*digest,
                    std::min<std::size_t>(chunk, direct.on() ? kDirectBufferBytes : kBufferBytes));
  }
  while (in_at < to) {
    std::size_t want = std::min<std::size_t>(chunk, static_cast<std::size_t>(to - in_at));
    ssize_t n;
    if (in_kernel) {
      n = ::copy_file_range(in, &in_at, out, &out_at, want, 0);
      if (n < 0 && IsUnsupportedCopy(errno)) {
        in_kernel = false;
        continue;
      }
    } else {
      AlignedBuffer& buffer = hashing ? hashing->Next() : own_buffer;
      if (!hashing) buffer.Resize(std::min(want, kBufferBytes));
      n = ::pread(in, buffer.data(), std::min(want, buffer.size()), in_at);
      if (n > 0 && hashing) hashing->Hand(static_cast<std::size_t>(n));
      for (ssize_t put = 0; n > 0 && put < n;) {
        std::size_t part = direct.Part(out_at + put, static_cast<std::size_t>(n - put));
        ssize_t wrote = ::pwrite(out, buffer.data() + put, part, out_at + put);
        if (wrote < 0 && errno == EINTR) continue;
        // A file system that takes the flag but not the write.
        if (wrote < 0 && errno == EINVAL && direct.on()) {
          direct.Stop();
          continue;
        }
        if (wrote <= 0) Throw(wrote < 0 ? errno : ENOSPC, destination);
        put += wrote;
      }
      if (n > 0) {
        in_at += n;
        out_at += n;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(destination);
    if (n == 0) break;
    // A start of write-back for each buffer would queue small writes the
    // disk then waits on; one for a stretch of several keeps it busy.
    // Direct writes are on the disk already.
    if (out_at - written_back >= kWriteBackStretch) {
      if (!direct.on()) StartWriteBack(out, written_back, out_at - written_back);
      written_back = out_at;
    }
    after_chunk();
  }
  if (out_at > written_back) StartWriteBack(out, written_back, out_at - written_back);
  if (hashing) hashing->Finish();
}

// A file with holes (fewer blocks on the disk than its size takes): only its
// data is copied, each stretch to its own place, so that its holes stay
// holes in the copy and a file that takes 4 KiB on the disk never takes a
// gigabyte there. False, having copied nothing, where the file system
// cannot tell data from holes.
bool CopySparse(int in, int out, std::size_t chunk, const std::string& destination,
                const std::function<void()>& after_chunk, Sha256* digest) {
  off_t at = 0;
  for (;;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;
    if (data < 0 && at == 0 && (errno == EINVAL || errno == EOPNOTSUPP)) return false;
    if (data < 0) ThrowErrno(destination);
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) ThrowErrno(destination);
    if (digest != nullptr) digest->AddZeros(static_cast<unsigned long long>(data - at));
    CopySegment(in, out, data, hole, chunk, destination, after_chunk, digest);
    // Where the source ended sooner than its hole said, the copy ends too.
    at = std::min<off_t>(hole, ::lseek(out, 0, SEEK_END));
    if (at < hole) break;
  }
  // The size as the source has it now, with the hole it ends with.
  struct stat st;
  if (::fstat(in, &st) != 0) ThrowErrno(destination);
  off_t size = st.st_size;
  if (digest != nullptr) {
    // What was hashed stays: a source cut shorter since is not the copy's.
    size = std::max(size, at);
    digest->AddZeros(static_cast<unsigned long long>(size - at));
  }
  if (::ftruncate(out, size) != 0) ThrowErrno(destination);
  return true;
}

bool HasHoles(int in) {
  struct stat st;
  return ::fstat(in, &st) == 0 && st.st_blocks * 512 < st.st_size;
}

}  // namespace

UniqueFd OpenSource(const FileLocation& from, struct stat* st) {
  const DiskFolder& folder = OnDisk(*from.folder);
  std::string path = from.Path();
  if (::fstatat(folder.fd(), from.name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) ThrowErrno(path);
  if (!S_ISREG(st->st_mode)) Throw(NotARegularFile(*st), path);
  UniqueFd in(::openat(folder.fd(), from.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.get() < 0) ThrowErrno(path);
  if (::fstat(in.get(), st) != 0) ThrowErrno(path);
  if (!S_ISREG(st->st_mode)) Throw(NotARegularFile(*st), path);
  // A regular file after all: its reads may wait for the disk as usual.
  if (::fcntl(in.get(), F_SETFL, O_RDONLY) != 0) ThrowErrno(path);
  return in;
}

// Copies the whole content in the kernel when it can (no trip through user
// memory), falling back to sendfile and then to plain reads and writes.
void CopyData(int in, int out, std::size_t chunk, const std::string& destination,
              const std::function<void()>& after_chunk, Sha256* digest) {
  ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (HasHoles(in) && CopySparse(in, out, chunk, destination, after_chunk, digest)) return;
  if (digest != nullptr) {
    CopySegment(in, out, 0, std::numeric_limits<off_t>::max(), chunk, destination, after_chunk,
                digest);
    return;
  }
  off_t copied = 0;
  if (CopyInKernel(out, copied, destination, after_chunk,
                   [&] { return ::copy_file_range(in, nullptr, out, nullptr, chunk, 0); }))
    return;
  if (CopyInKernel(out, copied, destination, after_chunk,
                   [&] { return ::sendfile(out, in, nullptr, chunk); }))
    return;
  CopyByBuffer(in, out, chunk, destination, after_chunk);
}

void ApplyOwnership(int fd, const FileOwnership& ownership, int attributes_from,
                    const std::string& destination, bool with_capabilities) {
  if (::fchown(fd, ownership.owner, ownership.group) != 0 && errno != EPERM) {
    ThrowErrno(destination);
  }
  if (attributes_from >= 0) {
    CopyExtendedAttributes(attributes_from, fd, destination, with_capabilities);
  }
  if (::fchmod(fd, ownership.mode) != 0) ThrowErrno(destination);
}

}  // namespace setup
