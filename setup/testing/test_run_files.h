// Real files in a temporary folder, with their modes and owners, for the
// update run's tests; the folder itself and the files' content come from
// common/testing/test_files.h.
#ifndef SETUP_TESTING_TEST_RUN_FILES_H_
#define SETUP_TESTING_TEST_RUN_FILES_H_

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/testing/test_files.h"

namespace setup::runtest {

bool FileExists(const std::string& path);  // without following links
mode_t ModeOf(const std::string& path);    // the lower twelve bits
uid_t OwnerOf(const std::string& path);
gid_t GroupOf(const std::string& path);

// A symbolic link at `link` holding `target`, owned by `owner` (which only
// root can give it; tests that need another owner skip without root).
void CreateLinkOwnedBy(const std::string& target, const std::string& link, uid_t owner);
// An owner that is neither root nor the tests' user, for links that
// setup must not follow.
inline constexpr uid_t kStranger = 4242;

// The path of the journal of the installation at `ep` in the state folder
// `state` (config/state_folder.h), whether or not it is there.
std::string JournalPath(const std::string& state, const std::string& ep);

// What the message of a lock that process `holder` holds adds to "Another
// update of EP is running.": its number and its name, as /proc tells them.
std::string HeldBy(pid_t holder);

// The bytes a file takes on the disk (st_blocks).
unsigned long long SpaceTakenBy(const std::string& path);

// Names in a folder, sorted; "." and ".." left out.
std::vector<std::string> NamesIn(const std::string& folder);

// One regular file as a snapshot holds it: everything that a file put back
// "exactly as it was" must have again.
struct FileState {
  std::string path;  // relative to the snapshot's folder
  std::string content;
  mode_t mode;
  uid_t owner;
  gid_t group;
  std::string modified;  // seconds.nanoseconds
  // Every extended attribute, ACLs included: "name=value", sorted.
  std::vector<std::string> attributes;
  bool operator==(const FileState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const FileState& state);

// Every regular file below `folder`, sorted by path: a snapshot to compare an
// installation with after a run.
std::vector<FileState> Snapshot(const std::string& folder);

// Sets a file's modification time (and access time) to `seconds`.
void SetModified(const std::string& path, long seconds);
// Sets the extended attribute `name` of a file; false where the file system
// keeps none.
bool SetAttribute(const std::string& path, const std::string& name, const std::string& value);
// Gives `user` read access to a file by an ACL entry (setfacl); false where
// the file system or the machine has no ACLs.
bool AddAclEntry(const std::string& path, uid_t user);
// Gives `user` all access to every file created in `folder` from now on, by a
// default ACL entry (setfacl -d); false as above.
bool AddDefaultAclEntry(const std::string& folder, uid_t user);

}  // namespace setup::runtest

#endif  // SETUP_TESTING_TEST_RUN_FILES_H_
