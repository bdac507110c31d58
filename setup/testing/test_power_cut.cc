#include "testing/test_power_cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace setup::test {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string ReadWhole(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read for the power-cut record");
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

std::string ReadPath(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Whole or not at all, so that a record read after a kill is never torn.
void WritePath(const std::string& path, const std::string& bytes) {
  std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) Fail("rename " + temporary);
}

void WriteOwner(const std::string& name, const struct stat& st) {
  WritePath(name + ".owner", std::to_string(st.st_mode & 07777) + " " +
                                 std::to_string(st.st_uid) + " " + std::to_string(st.st_gid));
}

void RecordData(int fd, const std::string& record) {
  struct stat st;
  if (::fstat(fd, &st) != 0) Fail("fstat for the power-cut record");
  std::string name = record + "/data/" + std::to_string(st.st_ino);
  WritePath(name, ReadWhole(fd));
  WriteOwner(name, st);
}

void RecordFolder(int fd, const std::string& record) {
  struct stat st;
  if (::fstat(fd, &st) != 0) Fail("fstat for the power-cut record");
  int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) Fail("open a folder for the power-cut record");
  DIR* folder = ::fdopendir(listed);
  if (folder == nullptr) Fail("list a folder for the power-cut record");
  std::string entries;
  while (const dirent* entry = ::readdir(folder)) {
    struct stat file;
    if (::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(file.st_mode)) continue;
    entries += std::to_string(file.st_ino) + " " + entry->d_name + "\n";
  }
  ::closedir(folder);
  WritePath(record + "/folders/" + std::to_string(st.st_ino), entries);
}

const char* KindName(DiskFileSystem::Flush what) {
  switch (what) {
    case DiskFileSystem::Flush::kJournalData:
      return "journal";
    case DiskFileSystem::Flush::kFolder:
      return "folder";
    case DiskFileSystem::Flush::kCopiedFile:
      return "file";
  }
  return "";
}

void MakeRecordFolders(const std::string& record) {
  fs::create_directories(record + "/data");
  fs::create_directories(record + "/folders");
}

// Every folder below and including `folders`, with its inode.
std::vector<std::pair<std::string, ino_t>> FoldersBelow(const std::vector<std::string>& folders) {
  std::vector<std::pair<std::string, ino_t>> found;
  auto add = [&found](const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) Fail("lstat " + path.string());
    found.emplace_back(path.string(), st.st_ino);
  };
  for (const std::string& top : folders) {
    add(top);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (entry.is_directory() && !entry.is_symlink()) add(entry.path());
    }
  }
  return found;
}

struct Flushed {
  bool known = false;
  std::string data;
  mode_t mode = 0600;
  uid_t owner = 0;
  gid_t group = 0;
};

Flushed FlushedFile(const std::string& record, const std::string& inode) {
  Flushed file;
  std::string name = record + "/data/" + inode;
  if (!fs::exists(name)) return file;
  file.known = true;
  file.data = ReadPath(name);
  std::istringstream owner(ReadPath(name + ".owner"));
  owner >> file.mode >> file.owner >> file.group;
  return file;
}

// A file that kept its inode keeps its owner and mode as they are now (a
// mode change is not a write this model loses); one made anew takes them
// from the record, as the last flush found them.
void PutFlushed(const std::string& path, const Flushed& file, bool same_inode) {
  struct stat now;
  if (::lstat(path.c_str(), &now) != 0) Fail("lstat " + path);
  if (::chmod(path.c_str(), 0600) != 0) Fail("chmod " + path);
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail("open " + path);
  for (std::size_t done = 0; done < file.data.size();) {
    ssize_t put = ::write(fd, file.data.data() + done, file.data.size() - done);
    if (put < 0) Fail("write " + path);
    done += static_cast<std::size_t>(put);
  }
  mode_t mode = same_inode ? now.st_mode & 07777 : file.mode;
  if (!same_inode && file.known && ::geteuid() == 0 &&
      ::fchown(fd, file.owner, file.group) != 0) {
    Fail("fchown " + path);
  }
  if ((same_inode || file.known) && ::fchmod(fd, mode) != 0) Fail("fchmod " + path);
  ::close(fd);
}

// Owners and modes reach the disk with any flush, as a file system that
// logs its metadata in one journal does: every known file's are recorded
// as they are now.
void RecordOwners(const std::string& record) {
  std::istringstream tracked(ReadPath(record + "/tracked"));
  std::vector<std::string> folders;
  for (std::string line; std::getline(tracked, line);) folders.push_back(line);
  for (const auto& [path, inode] : FoldersBelow(folders)) {
    for (const auto& entry : fs::directory_iterator(path)) {
      struct stat st;
      if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      std::string name = record + "/data/" + std::to_string(st.st_ino);
      if (fs::exists(name)) WriteOwner(name, st);
    }
  }
}

}  // namespace

void RecordFlushes(DiskFileSystem& disk, const std::string& record, const std::string& skip) {
  MakeRecordFolders(record);
  disk.SetFlusher([record, skip](int fd, DiskFileSystem::Flush what) {
    if (skip == KindName(what)) return 0;
    int done = what == DiskFileSystem::Flush::kJournalData ? ::fdatasync(fd) : ::fsync(fd);
    if (done != 0) return errno;
    if (what == DiskFileSystem::Flush::kFolder) {
      RecordFolder(fd, record);
    } else {
      RecordData(fd, record);
    }
    RecordOwners(record);
    return 0;
  });
}

void RecordAsFlushed(const std::vector<std::string>& folders, const std::string& record) {
  MakeRecordFolders(record);
  std::string tracked;
  for (const std::string& folder : folders) tracked += folder + "\n";
  WritePath(record + "/tracked", tracked);
  for (const auto& [path, inode] : FoldersBelow(folders)) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("open " + path);
    RecordFolder(fd, record);
    ::close(fd);
    for (const auto& entry : fs::directory_iterator(path)) {
      if (!entry.is_regular_file() || entry.is_symlink()) continue;
      int file = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (file < 0) Fail("open " + entry.path().string());
      RecordData(file, record);
      ::close(file);
    }
  }
}

void CutPower(const std::vector<std::string>& folders, const std::string& record) {
  const std::string hold = record + "/hold";
  fs::create_directories(hold);
  const auto tracked = FoldersBelow(folders);
  // Every file steps aside under its inode number, keeping its inode, so
  // that each folder can take back the entries it flushed.
  for (const auto& [path, inode] : tracked) {
    for (const auto& entry : fs::directory_iterator(path)) {
      if (!entry.is_regular_file() || entry.is_symlink()) continue;
      struct stat st;
      if (::lstat(entry.path().c_str(), &st) != 0) Fail("lstat " + entry.path().string());
      const std::string held = hold + "/" + std::to_string(st.st_ino);
      // A second name of a file held already goes: the folders' records
      // give back the names that lasted.
      if (fs::exists(held)) {
        fs::remove(entry.path());
      } else {
        fs::rename(entry.path(), held);
      }
    }
  }
  std::set<std::string> taken;
  for (const auto& [path, inode] : tracked) {
    std::istringstream entries(ReadPath(record + "/folders/" + std::to_string(inode)));
    std::string file_inode;
    std::string name;
    // Two names of one inode in one folder's flushed entries are one file
    // with two names (a hard link), as the folder had them.
    std::map<std::string, std::string> named_here;
    while (entries >> file_inode && std::getline(entries.ignore(1), name)) {
      const std::string target = path + "/" + name;
      const std::string held = hold + "/" + file_inode;
      if (auto first = named_here.find(file_inode); first != named_here.end()) {
        fs::create_hard_link(first->second, target);
        continue;
      }
      named_here[file_inode] = target;
      bool same_inode = !taken.contains(file_inode) && fs::exists(held);
      if (same_inode) {
        fs::rename(held, target);
      } else {
        // Gone from the disk since (its inode freed): it comes back anew.
        std::ofstream(target, std::ios::binary);
      }
      taken.insert(file_inode);
      PutFlushed(target, FlushedFile(record, file_inode), same_inode);
    }
  }
  fs::remove_all(hold);
}

}  // namespace setup::test
