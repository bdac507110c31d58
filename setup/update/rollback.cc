#include "update/rollback.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace setup {
namespace {

std::string Octal(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

// The folder a scanned file's route goes down to, one subfolder at a time
// and never through a link; null when one of them is no folder any more.
std::shared_ptr<const Folder> OpenScannedFolder(FileSystem& files,
                                                const std::shared_ptr<const Folder>& installation,
                                                const std::string& route) {
  std::shared_ptr<const Folder> folder = installation;
  for (std::size_t start = 0; folder && start < route.size();) {
    std::size_t slash = route.find('/', start);
    if (slash == std::string::npos) slash = route.size();
    folder = files.OpenSubfolder(*folder, route.substr(start, slash - start));
    start = slash + 1;
  }
  return folder;
}

}  // namespace

void RollBackTarget(FileSystem& files, JournalWriter* journal, const TargetRecord& record,
                    std::vector<std::string>* not_restored) {
  const std::string target = record.target.Path();
  const std::string backup = record.backup.Path();
  if (record.made && record.installed && !record.backup_deleted) {
    std::optional<JournalWriter::Witness> witness;
    if (journal != nullptr) {
      witness.emplace(*journal, journal_records::CopyRole::kRestore, record.number,
                      record.target.folder->route());
    }
    try {
      files.Restore(record.backup, record.target, *record.made, witness ? &*witness : nullptr);
    } catch (const FileError& error) {
      // A backup that is no longer the file the run made holds no original.
      if (error.number() == ESTALE) {
        not_restored->push_back(target + " (its backup " + backup +
                                " was replaced by another file)");
      } else if (error.number() == ENOENT && error.path() == backup) {
        not_restored->push_back(target + " (its backup " + backup + " is missing)");
      } else {
        not_restored->push_back(target + " (" + error.description() + "; the original is kept as " +
                                backup + ")");
      }
      return;
    }
  }
  if (record.made) {
    if (journal != nullptr) journal->BackupDeleting(record.number);
    try {
      files.Delete(record.backup, record.made->copy);
    } catch (const FileError& error) {
      // Gone already: deleted by the run this finishes.
      if (error.number() != ENOENT) {
        not_restored->push_back(backup + " (" + error.description() + ")");
      }
    }
    return;
  }
  // A file the run created; none of it reached the name before its
  // identity was known.
  if (!record.installed || record.installed_as.empty()) return;
  if (journal != nullptr) journal->CreatedRemoving(record.number);
  try {
    files.Discard(record.target, record.installed_as);
  } catch (const FileError& error) {
    not_restored->push_back(target + " (" + error.description() + "; installed by this update)");
  }
}

void PutBackModes(FileSystem& files, const std::shared_ptr<const Folder>& installation,
                  const std::vector<WritableFiles>& writable,
                  std::vector<std::string>* not_restored,
                  const std::vector<FileLocation>& except) {
  auto excepted = [&except](const FileLocation& at) {
    return std::any_of(except.begin(), except.end(), [&at](const FileLocation& file) {
      return file.name == at.name && file.folder->identity() == at.folder->identity();
    });
  };
  // A batch may end in the middle of a folder; the next goes on there.
  std::optional<std::string> opened_route;
  std::shared_ptr<const Folder> folder;
  for (const WritableFiles& group : writable) {
    if (group.folder != opened_route) {
      opened_route = group.folder;
      try {
        folder = OpenScannedFolder(files, installation, group.folder);
      } catch (const FileError& error) {
        folder = nullptr;
        not_restored->push_back(error.path() + " (" + error.description() +
                                "; the modes of its files were not put back)");
      }
    }
    if (!folder) continue;
    for (const std::string& name : group.names) {
      FileLocation at{folder, name};
      if (excepted(at)) continue;
      try {
        files.PutBackMode(at, group.mode);
      } catch (const FileError& error) {
        not_restored->push_back(at.Path() + " (" + error.description() + "; its mode " +
                                Octal(group.mode) + " was not put back)");
      }
    }
  }
}

}  // namespace setup
