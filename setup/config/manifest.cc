/*
 * Reads a package manifest and holds the package's files to it. ParseManifest splits the text into
 * lines for ManifestReader, which gathers each file's size and digest separately by name and
 * requires both once all lines are read; ReadManifest first reads the file itself, capped at
 * kMaxManifestBytes. CheckPackageAgainstManifest takes the update list's files from ListedFiles
 * and compares each with its manifest line, by size alone or by size and digest with two reads at
 * a time. Last, it requires every file the manifest lists to be named by the list.
 */
#include "config/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <vector>

#include "common/unique_fd.h"
#include "config/entry_paths.h"
#include "config/sha256.h"

namespace setup {
namespace {

constexpr std::string_view kPackagePrefix = "# package ";
constexpr std::string_view kSizePrefix = "# size ";
// A SHA-256 digest is 32 bytes, written as 64 hex digits.
constexpr std::size_t kDigestDigits = 64;
constexpr std::size_t kReadChunk = std::size_t{128} << 10;

bool IsLowerHex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Only A to F are changed, so any other letter survives and is refused by IsLowerHex.
std::string Lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Nineteen decimal digits are at most 9999999999999999999, below 2^64, so the sum cannot wrap;
// twenty digits are refused outright, as are signs, blanks and an empty size.
std::optional<std::uint64_t> ReadSize(std::string_view digits) {
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// What the lines say about each file, before both halves are required.
struct Halves {
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;
};

class ManifestReader {
 public:
  // path_ refers to the caller's string rather than holding a copy, so the reader must not outlive
  // it; ParseManifest keeps both within one call.
  explicit ManifestReader(const std::string& path) : path_(path) {}

  // One trailing "\r" is dropped so that CRLF lines read as LF. Both prefixes are tried before the
  // general "#" test because those lines also start with "#", so "#size" without the blank is a
  // comment.
  void ReadLine(std::string_view line, int number) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return;
    if (line.starts_with(kPackagePrefix))
      return ReadPackage(line.substr(kPackagePrefix.size()), number);
    if (line.starts_with(kSizePrefix)) return ReadSizeLine(line.substr(kSizePrefix.size()), number);
    if (line.front() == '#') return;
    ReadDigestLine(line, number);
  }

  // halves_ is ordered by name, so among several incomplete files the first by name is reported; a
  // digest line may come before its size line.
  Manifest Finish() {
    for (const auto& [name, halves] : halves_) {
      if (!halves.size) throw ConfigurationError(path_ + " gives no size for " + name);
      if (!halves.sha256) throw ConfigurationError(path_ + " gives no SHA-256 digest for " + name);
      manifest_.files[name] = {*halves.size, *halves.sha256};
    }
    return std::move(manifest_);
  }

 private:
  [[noreturn]] void Unreadable(int number) const {
    throw ConfigurationError("Line " + std::to_string(number) + " of " + path_ + " cannot be read");
  }

  // rest is split at its first blank: "update 3.1" gives name "update" and version "3.1", and any
  // later blanks stay in the version. A leading blank, no blank, an empty version or a second
  // package line is unreadable.
  void ReadPackage(std::string_view rest, int number) {
    std::string_view::size_type blank = rest.find(' ');
    if (seen_package_ || blank == 0 || blank == std::string_view::npos) Unreadable(number);
    seen_package_ = true;
    manifest_.package_name = rest.substr(0, blank);
    manifest_.package_version = rest.substr(blank + 1);
    if (manifest_.package_version.empty()) Unreadable(number);
  }

  void ReadSizeLine(std::string_view rest, int number) {
    std::string_view::size_type blank = rest.find(' ');
    // The split is at the first blank, so a name may hold blanks: "0 Empty File.txt" gives size 0
    // and name "Empty File.txt".
    if (blank == std::string_view::npos || blank + 1 == rest.size()) Unreadable(number);
    std::optional<std::uint64_t> size = ReadSize(rest.substr(0, blank));
    if (!size) Unreadable(number);
    // operator[] creates the entry, so a size with no digest line is caught later by Finish.
    Halves& halves = halves_[std::string(rest.substr(blank + 1))];
    if (halves.size) Twice(rest.substr(blank + 1));
    halves.size = size;
  }

  // "HEX64  NAME" or "HEX64 *NAME". A line sha256sum starts with "\" has
  // an escaped name, which no package file's name needs.
  void ReadDigestLine(std::string_view line, int number) {
    // A line needs at least 67 characters: 64 digits, a blank, a blank or "*", and a name of one
    // character or more.
    if (line.size() < kDigestDigits + 3 || line[kDigestDigits] != ' ' ||
        (line[kDigestDigits + 1] != ' ' && line[kDigestDigits + 1] != '*'))
      Unreadable(number);
    // Upper-case digits are accepted and stored in lower case, so they compare equal to a computed
    // digest.
    std::string digest = Lowercase(std::string(line.substr(0, kDigestDigits)));
    if (!IsLowerHex(digest)) Unreadable(number);
    std::string name(line.substr(kDigestDigits + 2));
    Halves& halves = halves_[name];
    if (halves.sha256) Twice(name);
    halves.sha256 = std::move(digest);
  }

  [[noreturn]] void Twice(std::string_view name) const {
    throw ConfigurationError(path_ + " lists " + std::string(name) + " twice");
  }

  const std::string& path_;
  Manifest manifest_;
  std::map<std::string, Halves> halves_;
  bool seen_package_ = false;
};

std::string ErrnoText(int number) { return std::strerror(number); }

// Opened without waiting on a FIFO, and only a regular file is read.
common::UniqueFd OpenRegularFile(const std::string& path, const std::string& what) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ConfigurationError(what + " " + path + " cannot be read: " + ErrnoText(errno));
  common::UniqueFd file(fd);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    throw ConfigurationError(what + " " + path + " cannot be read: " + ErrnoText(errno));
  if (!S_ISREG(status.st_mode))
    throw ConfigurationError(what + " " + path + " is not a regular file");
  return file;
}

}  // namespace

// stem drops only the last extension: "/media/update/setup" gives "/media/update/setup.sums", and
// "setup.exe" in the same folder would give the same path.
std::filesystem::path ManifestPath(const std::filesystem::path& installer) {
  std::filesystem::path manifest = installer.parent_path() / installer.stem();
  manifest += ".sums";
  return manifest;
}

Manifest ParseManifest(std::string_view text, const std::string& path) {
  ManifestReader reader(path);
  int number = 0;
  // Lines are numbered from 1. A last line without "\n" is still read, and a final "\n" adds no
  // empty line, because the loop stops once text is empty.
  while (!text.empty()) {
    std::string_view::size_type end = text.find('\n');
    std::string_view line = text.substr(0, end);
    reader.ReadLine(line, ++number);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return reader.Finish();
}

std::optional<Manifest> ReadManifest(const std::string& path) {
  struct stat status {};
  // Only a missing path gives nothing; any other stat failure goes on to OpenRegularFile, which
  // reports it.
  if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
  common::UniqueFd file = OpenRegularFile(path, "The manifest");
  std::string text;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw ConfigurationError("The manifest " + path + " cannot be read: " + ErrnoText(errno));
    if (got == 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(got));
    // The size is checked after each append, so a manifest of exactly kMaxManifestBytes is read
    // and one byte more is refused.
    if (text.size() > kMaxManifestBytes)
      throw ConfigurationError("The manifest " + path + " is too large");
  }
  return ParseManifest(text, path);
}

// size counts the bytes actually read, not a size from stat, and an interrupted read is tried
// again; an empty file gives size 0 and the digest of no bytes.
std::optional<ManifestFile> DigestOfOpenFile(int fd) {
  Sha256 context;
  std::vector<unsigned char> chunk(kReadChunk);
  ManifestFile digest;
  for (;;) {
    ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    context.Add(chunk.data(), static_cast<std::size_t>(got));
    digest.size += static_cast<std::uint64_t>(got);
  }
  digest.sha256 = context.Finish();
  return digest;
}

ManifestFile DigestOfFile(const std::string& path) {
  common::UniqueFd file = OpenRegularFile(path, "The package file");
  std::optional<ManifestFile> digest = DigestOfOpenFile(file.get());
  if (!digest)
    throw ConfigurationError("The package file " + path + " cannot be read: " + ErrnoText(errno));
  return *digest;
}

namespace {

// The package's files in the order of the update list, each once, with the
// manifest's line for it: a file it does not list is refused here, before
// any is read.
std::vector<ListedFile> ListedFiles(const Configuration& config, const Manifest& manifest,
                                    const std::string& manifest_path, std::set<std::string>& names) {
  std::vector<ListedFile> files;
  // Entries run from 0 through LastEntry. A file named by several entries is checked once, under
  // the source of its first entry, and names collects every name for the caller's final check.
  for (int entry = 0; entry <= config.LastEntry(); ++entry) {
    const std::string& name = config.entries[entry].file;
    if (!names.insert(name).second) continue;
    std::string source = PathsFor(config, entry).source;
    auto listed = manifest.files.find(name);
    if (listed == manifest.files.end())
      throw ConfigurationError("The package file " + source + " is not listed in " + manifest_path);
    // listed points into manifest.files, so the manifest must outlive the returned vector.
    files.push_back({std::move(source), &listed->second});
  }
  return files;
}

// Two files are read and hashed at a time, where a second core is there
// for it; their results are looked at in the list's order, so the first
// file that fails is the one named.
constexpr std::size_t kDigestsAtOnce = 2;

// The size the file at `source` has now, as a regular file.
ManifestFile SizeOfFile(const std::string& source) {
  // Only the size is filled in; the caller copies the listed digest in, so ManifestMismatch
  // compares sizes alone.
  common::UniqueFd file = OpenRegularFile(source, "The package file");
  struct stat st {};
  if (::fstat(file.get(), &st) != 0)
    throw ConfigurationError("The package file " + source + " cannot be read: " + ErrnoText(errno));
  return {static_cast<std::uint64_t>(st.st_size), {}};
}

}  // namespace

std::optional<std::string> ManifestMismatch(const std::string& source, const ManifestFile& found,
                                            const ManifestFile& listed,
                                            const std::string& manifest_path) {
  // The size is compared first, so a file of the wrong size is reported by its size even when its
  // digest differs too.
  if (found.size != listed.size)
    return "The package file " + source + " has " + std::to_string(found.size) + " bytes, not the " +
           std::to_string(listed.size) + " that " + manifest_path +
           " gives: it is damaged or not the package's";
  if (found.sha256 != listed.sha256)
    return "The package file " + source + " does not have the SHA-256 digest that " +
           manifest_path + " gives: it is damaged or not the package's";
  return std::nullopt;
}

void CheckPackageFiles(const std::vector<ListedFile>& files, const std::string& manifest_path) {
  std::deque<std::future<ManifestFile>> digests;
  std::size_t started = 0;
  for (const ListedFile& file : files) {
    // Before each result is taken, the queue is topped up to two reads. With three files, the
    // first pass starts files 0 and 1 and waits for 0, the second starts 2 and waits for 1, and
    // the third only waits for 2. get() rethrows a ConfigurationError from DigestOfFile, and on
    // any throw the std::async futures wait in their destructors for reads still running.
    while (started < files.size() && digests.size() < kDigestsAtOnce) {
      digests.push_back(
          std::async(std::launch::async, DigestOfFile, std::cref(files[started++].source)));
    }
    ManifestFile found = digests.front().get();
    digests.pop_front();
    if (std::optional<std::string> mismatch =
            ManifestMismatch(file.source, found, *file.listed, manifest_path))
      throw ConfigurationError(*mismatch);
  }
}

void CheckPackageAgainstManifest(const Configuration& config, const Manifest& manifest,
                                 const std::string& manifest_path, PackageRead read) {
  std::set<std::string> checked;
  const std::vector<ListedFile> files = ListedFiles(config, manifest, manifest_path, checked);
  if (read == PackageRead::kDigests) {
    CheckPackageFiles(files, manifest_path);
  } else {
    for (const ListedFile& file : files) {
      ManifestFile found = SizeOfFile(file.source);
      found.sha256 = file.listed->sha256;
      if (std::optional<std::string> mismatch =
              ManifestMismatch(file.source, found, *file.listed, manifest_path))
        throw ConfigurationError(*mismatch);
    }
  }
  // This check runs only after every listed file has passed, so a bad file is reported before a
  // manifest line that the list does not name.
  for (const auto& [name, file] : manifest.files) {
    if (!checked.contains(name))
      throw ConfigurationError(manifest_path + " lists " + name +
                               ", which the update list does not name: the list is not the "
                               "package's");
  }
}

}  // namespace setup
