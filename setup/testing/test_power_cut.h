// A power failure, modelled over the real disk: what was flushed survives,
// nothing else. A file's data lasts as it was at its last flush (fsync or
// fdatasync); a folder's entries as they were at the folder's last fsync.
// Every write, rename, link and unlink since is lost when the power is cut.
// Owners and modes are kept as the last flush of any kind found them.
//
// The record lives in a folder of its own: data/<inode> with a file's bytes
// and data/<inode>.owner with "mode owner group" as they were flushed,
// folders/<inode> with a folder's "inode name" lines. Files are known by
// their inodes, so that a copy flushed before it has a name is found again
// under the name a later folder flush gave it, and a file a folder's flush
// found under two names (a hard link) keeps both.
#ifndef SETUP_TESTING_TEST_POWER_CUT_H_
#define SETUP_TESTING_TEST_POWER_CUT_H_

#include <string>
#include <vector>

#include "update/disk_file_system.h"

namespace setup::test {

// Records every flush of `disk` in `record`, and makes it for real, except
// the kind named by `skip` ("journal", "folder", "file" for a copied file;
// empty for none), which is neither made nor recorded.
void RecordFlushes(DiskFileSystem& disk, const std::string& record, const std::string& skip);

// Records the regular files of `folders` and their subfolders as flushed:
// the disk as the power cut finds it once everything reached it.
void RecordAsFlushed(const std::vector<std::string>& folders, const std::string& record);

// Puts `folders` (and their subfolders, which stay) back to what the
// record says survives a power cut: each folder's flushed entries, each
// file with its flushed data, owner and mode (a file never flushed comes
// back empty). A file keeps its inode where it still has one.
void CutPower(const std::vector<std::string>& folders, const std::string& record);

}  // namespace setup::test

#endif  // SETUP_TESTING_TEST_POWER_CUT_H_
