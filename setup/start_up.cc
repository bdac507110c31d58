#include "start_up.h"

#include <iostream>
#include <vector>

#include "common/stop_signals.h"
#include "config/manifest.h"
#include "config/pre_flight.h"
#include "exit_status.h"
#include "ui/shown_text.h"
#include "update/earlier_journal.h"
#include "update/journal.h"
#include "update/recovery.h"
#include "update/update_run.h"

namespace setup {
namespace {

// A caller without a log of runs (a test of the start-up alone) records
// nothing.
RunLog& LogOf(const Places& places) {
  static RunLog none;
  return places.log != nullptr ? *places.log : none;
}

MessageBox WelcomeBox() {
  return {std::string(kUpdateTitle),
          "Welcome to the Tarnwick Management System Update Service.\r\n"
          "\r\n"
          "Please ensure you have administrative priviledge on your server\r\n"
          "before continuing with this installation.",
          Buttons::kOkCancel, Icon::kInformation};
}

// The EP folder from KXWINIPATH and corvale.ini, and the installation
// locked as soon as it is known: while another run holds it, nothing else
// is looked at.
std::optional<Configuration> OpenInstallation(FrontEnd& front_end, const Places& places,
                                              int& exit_status) {
  ProgressWindow& progress = front_end.Progress();
  progress.Load();
  progress.SetHourglass();
  try {
    Configuration config = ReadInstallation(places.installer);
    config.state_folder = places.state_folder;
    TakeInstallationLock(config);
    LogOf(places).Note("installation " + config.ep_folder);
    CheckNoEarlierJournal(config.ep_folder);
    return config;
  } catch (const ConfigurationError& error) {
    exit_status = ConfigurationErrorExit(front_end, error.what());
    return std::nullopt;
  }
}

// What a recovery did, in the log of runs.
void NoteRecovery(RunLog& log, RecoveryOutcome outcome, const RecoveryReport& report) {
  if (outcome == RecoveryOutcome::kNothingToRecover) return;
  if (outcome == RecoveryOutcome::kCancelled) {
    log.Note("recovery of an interrupted update cancelled");
    return;
  }
  for (const std::string& path : report.put_back) log.Note("recovery put back " + path);
  for (const std::string& path : report.removed) log.Note("recovery removed " + path);
  if (report.finished) {
    log.Note("recovery finished the interrupted update: " + std::to_string(report.backups_deleted) +
             " backups deleted");
  } else {
    log.Note("recovery put back the read-only mode of " + std::to_string(report.modes) + " files");
  }
  if (outcome == RecoveryOutcome::kIncomplete) log.Note("recovery incomplete");
}

// A stop signal while files are put back waits for the end; true when one
// came. A journal not to be trusted is a configuration error; one that
// cannot be read stops the run as a scan failure does.
std::optional<RecoveryOutcome> Recover(FrontEnd& front_end, FileSystem& files,
                                       const Configuration& config, RunLog& log,
                                       RecoveryReport* report, bool* stop_requested,
                                       int& exit_status) {
  common::StopSignals stop_signals;
  RecoveryReport ignored;
  if (report == nullptr) report = &ignored;
  try {
    RecoveryOutcome outcome =
        RecoverInterruptedUpdate(files, front_end, config.ep_folder, config.state_folder, report);
    *stop_requested = common::StopSignals::Requested();
    NoteRecovery(log, outcome, *report);
    return outcome;
  } catch (const ConfigurationError& error) {
    exit_status = ConfigurationErrorExit(front_end, error.what());
  } catch (const UntrustedJournal& error) {
    exit_status = ConfigurationErrorExit(front_end, error.what());
  } catch (const UnreadableJournal& error) {
    exit_status = ConfigurationErrorExit(front_end, error.what());
  } catch (const FileError& error) {
    front_end.ShowMessage(
        {std::string(kUpdateTitle),
         error.path() + "\r\n\r\n" + ErrorLine(error.number(), error.description()), Buttons::kOk,
         Icon::kCritical});
    exit_status = kExitStopped;
  }
  return std::nullopt;
}

// The update as it would go: everything it needs is there, and the package
// is the one its manifest describes. A package made without a manifest is
// still installed, with a word that nothing vouches for its files.
struct CheckedPackage {
  std::vector<PlannedChange> changes;
  std::optional<Manifest> manifest;
  std::string manifest_path;
};
// The package's files against its manifest: the package only, so no lock
// on the installation is needed for it. An update reads only the files'
// sizes here; the run reads each file once, as it writes it ahead of its
// first change, and checks its digest then.
void CheckManifest(const std::filesystem::path& installer, Configuration& config,
                   CheckedPackage& checked, RunLog& log, PackageRead read) {
  checked.manifest_path = ManifestPath(installer).string();
  checked.manifest = ReadManifest(checked.manifest_path);
  if (checked.manifest) {
    CheckPackageAgainstManifest(config, *checked.manifest, checked.manifest_path, read);
    config.package_files = checked.manifest->files;
    config.manifest_path = checked.manifest_path;
    config.package_read = read == PackageRead::kDigests;
    const Manifest& manifest = *checked.manifest;
    log.Note(manifest.package_name.empty()
                 ? "package without a name, checked against " + checked.manifest_path
                 : "package " + manifest.package_name + " " + manifest.package_version);
  } else {
    log.Note("package without a manifest: its files are installed unchecked");
    std::cerr << "setup: warning: no manifest " << checked.manifest_path
              << ": the package's files are installed unchecked" << std::endl;
  }
}

CheckedPackage CheckPackage(const std::filesystem::path& installer, Configuration& config,
                            RunLog& log) {
  CheckedPackage checked;
  checked.changes = CheckBeforeTheFirstChange(config);
  CheckManifest(installer, config, checked, log, PackageRead::kSizes);
  return checked;
}

std::string Count(std::size_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string Bytes(std::uint64_t size) {
  return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

void ListChanges(const CheckedPackage& checked, std::ostream& out) {
  if (checked.manifest && !checked.manifest->package_name.empty())
    out << "Package " << checked.manifest->package_name << ' ' << checked.manifest->package_version
        << ", checked against " << checked.manifest_path << '\n';
  int replaced = 0;
  for (const PlannedChange& change : checked.changes) {
    std::string from = std::filesystem::path(change.source).filename().string();
    if (change.replaces) {
      ++replaced;
      out << "Would replace " << change.target << " (" << Bytes(change.old_size) << ") with "
          << from << " (" << Bytes(change.new_size) << ")\n";
    } else {
      out << "Would create " << change.target << " (" << Bytes(change.new_size) << ") from " << from
          << '\n';
    }
  }
  int created = static_cast<int>(checked.changes.size()) - replaced;
  out << "Dry run: " << replaced << (replaced == 1 ? " file" : " files") << " to replace, "
      << created << " to create; nothing was changed." << std::endl;
}

}  // namespace

int ConfigurationErrorExit(FrontEnd& front_end, const std::string& error_text) {
  front_end.ShowMessage(ConfigurationErrorBox(error_text));
  return kExitConfigurationError;
}

MessageBox ConfigurationErrorBox(const std::string& error_text) {
  return {std::string(kUpdateTitle), "The update procedure cannot continue.\r\n\r\n" + error_text,
          Buttons::kOk, Icon::kCritical};
}

std::optional<Configuration> StartUp(FrontEnd& front_end, const Places& places, FileSystem& files,
                                     int& exit_status) {
  if (front_end.ShowMessage(WelcomeBox()) == Button::kCancel) {
    exit_status = kExitCancelledAtWelcome;
    return std::nullopt;
  }
  std::optional<Configuration> config = OpenInstallation(front_end, places, exit_status);
  if (!config) return std::nullopt;

  bool stop_requested = false;
  RecoveryReport report;
  std::optional<RecoveryOutcome> recovered =
      Recover(front_end, files, *config, LogOf(places), &report, &stop_requested, exit_status);
  if (!recovered) return std::nullopt;
  switch (*recovered) {
    case RecoveryOutcome::kCancelled: exit_status = kExitCancelledAtRecovery; return std::nullopt;
    case RecoveryOutcome::kIncomplete: exit_status = kExitStopped; return std::nullopt;
    case RecoveryOutcome::kNothingToRecover:
    case RecoveryOutcome::kRecovered: break;
  }
  // Asked to stop while the earlier update was put back: this one does not
  // begin.
  if (stop_requested) {
    exit_status = kExitRolledBack;
    return std::nullopt;
  }

  try {
    ReadUpdateList(places.installer, *config);
    CheckNoBackupsInTheWay(*config);
    CheckPackage(places.installer, *config, LogOf(places));
    return config;
  } catch (const ConfigurationError& error) {
    exit_status = ConfigurationErrorExit(front_end, error.what());
    return std::nullopt;
  }
}

int DryRun(FrontEnd& front_end, const Places& places, std::ostream& out) {
  int exit_status = kExitSuccess;
  std::optional<Configuration> config = OpenInstallation(front_end, places, exit_status);
  if (!config) return exit_status;
  try {
    ReadUpdateList(places.installer, *config);
    CheckNoBackupsInTheWay(*config);
    CheckedPackage checked;
    checked.changes = CheckBeforeTheFirstChange(*config);
    // The installation was held still while it was looked at; the package's
    // digests, which take longest, and the list need no lock.
    config->lock.reset();
    CheckManifest(places.installer, *config, checked, LogOf(places), PackageRead::kDigests);
    ListChanges(checked, out);
    return kExitSuccess;
  } catch (const ConfigurationError& error) {
    return ConfigurationErrorExit(front_end, error.what());
  }
}

int RecoverOnly(FrontEnd& front_end, const Places& places, FileSystem& files, bool* nothing,
                RecoveryReport* report) {
  int exit_status = kExitSuccess;
  std::optional<Configuration> config = OpenInstallation(front_end, places, exit_status);
  if (!config) return exit_status;
  bool stop_requested = false;
  std::optional<RecoveryOutcome> recovered =
      Recover(front_end, files, *config, LogOf(places), report, &stop_requested, exit_status);
  if (!recovered) return exit_status;
  switch (*recovered) {
    case RecoveryOutcome::kNothingToRecover: *nothing = true; return kExitSuccess;
    case RecoveryOutcome::kCancelled: return kExitCancelledAtRecovery;
    case RecoveryOutcome::kIncomplete: return kExitStopped;
    case RecoveryOutcome::kRecovered: return kExitSuccess;
  }
  return kExitSuccess;
}

std::string RecoveryClosing(const RecoveryReport& report) {
  if (report.finished) {
    return "Recovered: the interrupted update had installed every file; setup finished it and "
           "deleted " +
           Count(report.backups_deleted, "backup") + ".";
  }
  if (report.put_back.empty() && report.removed.empty() && report.modes == 0)
    return "Recovered: the interrupted update had changed nothing; nothing needed putting back.";
  std::string lines;
  for (const std::string& path : report.put_back) lines += "Put back " + ShownText(path) + "\n";
  for (const std::string& path : report.removed) lines += "Removed " + ShownText(path) + "\n";
  return lines +
         "Recovered: the interrupted update was undone: " + Count(report.put_back.size(), "file") +
         " put back as before, " + Count(report.removed.size(), "new file") +
         " removed, and the read-only mode of " + Count(report.modes, "file") + " put back.";
}

}  // namespace setup
