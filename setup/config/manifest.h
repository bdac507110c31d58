// The package's manifest: the size and SHA-256 digest of every file the
// package installs, written beside the update list when the package is made
// (scripts/make-update-package.sh), and checked before anything changes, so
// that a damaged or altered package file is refused rather than installed.
//
// Named after the installer as the update list is (setup.sums for setup).
// Its lines, which `sha256sum -c` reads as they stand:
//   # package NAME VERSION    the package; once, optional
//   # size BYTES FILE         a file's size
//   HEX64  FILE               a file's digest ("HEX64 *FILE" too)
// Other lines starting with "#" are comments; blank lines are skipped.
#ifndef SETUP_CONFIG_MANIFEST_H_
#define SETUP_CONFIG_MANIFEST_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"

namespace setup {

// The largest manifest read: 101 files need a few kilobytes.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

struct Manifest {
  std::string package_name;  // empty when the manifest names none
  std::string package_version;
  std::map<std::string, ManifestFile> files;  // by file name
};

// <installer's folder>/<installer's name without extension>.sums.
std::filesystem::path ManifestPath(const std::filesystem::path& installer);

// Reads the manifest's text; `path` names it in the errors. Throws
// ConfigurationError naming the line that cannot be read, a file listed
// twice, or a file with a digest and no size (or the other way round).
Manifest ParseManifest(std::string_view text, const std::string& path);

// Reads the manifest at `path`; nothing when there is none. Throws
// ConfigurationError as ParseManifest does, and for a manifest that is not
// a regular file, cannot be read or is too large.
std::optional<Manifest> ReadManifest(const std::string& path);

// The SHA-256 digest (lower-case hex) and size of the regular file at
// `path`. Throws ConfigurationError when it cannot be read.
ManifestFile DigestOfFile(const std::string& path);

// The digest and size of what is left to read from the open file `fd`;
// nothing when a read fails (errno says why).
std::optional<ManifestFile> DigestOfOpenFile(int fd);

// Why the package file `source`, found with the size and digest `found`,
// is not the one the manifest at `manifest_path` lists as `listed`;
// nothing when it is.
std::optional<std::string> ManifestMismatch(const std::string& source, const ManifestFile& found,
                                            const ManifestFile& listed,
                                            const std::string& manifest_path);

// A package file and the manifest's line for it.
struct ListedFile {
  std::string source;  // its path
  const ManifestFile* listed;
};

// Reads each file (two at a time, where a second core is there for it) and
// throws ConfigurationError for the first, in the given order, that is not
// as listed.
void CheckPackageFiles(const std::vector<ListedFile>& files, const std::string& manifest_path);

// How much of the package a check reads: the files' sizes only, or all of
// each file, for its digest.
enum class PackageRead { kSizes, kDigests };

// Every package file the update list names is in the manifest with the size
// (and, for kDigests, the digest) it has now, and every file the manifest
// lists is named by the update list (a list cut short would otherwise
// install less without a word). Throws ConfigurationError naming the first
// file that fails.
void CheckPackageAgainstManifest(const Configuration& config, const Manifest& manifest,
                                 const std::string& manifest_path,
                                 PackageRead read = PackageRead::kDigests);

}  // namespace setup

#endif  // SETUP_CONFIG_MANIFEST_H_
