#include "setup_main.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/stop_signals.h"
#include "config/configuration.h"
#include "exit_status.h"
#include "start_up.h"
#include "ui/box_report.h"
#include "ui/front_end.h"
#include "ui/front_end_loader.h"
#include "ui/shown_text.h"
#include "update/run_log.h"
#include "update/update_run.h"

namespace setup {
namespace {

constexpr const char* kVersion = "setup " SETUP_VERSION;

constexpr const char* kUsage =
    "usage: setup [--yes] [--recover | --dry-run | --help | --version]\n"
    "Installs the update package beside this program over the installation\n"
    "whose corvale.ini is in the folder KXWINIPATH names, keeping a backup of\n"
    "every file it replaces until the update has succeeded.\n"
    "  --recover  only put back an update that was interrupted (killed, or a\n"
    "             power failure), or finish one that was deleting its backups\n"
    "  --dry-run  check the configuration and the package, list what would be\n"
    "             replaced and created, and change nothing\n"
    "  --yes      answer OK to the welcome and recovery boxes and Cancel to a\n"
    "             failure, on the terminal, without asking\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "Exit status: 0 done, 1 cancelled, 2 configuration error, 3 cancelled and\n"
    "rolled back, 4 stopped with files not put back or another failure.\n";

enum class Command { kUpdate, kRecover, kDryRun, kHelp, kVersion, kUsageError };

struct Options {
  Command command = Command::kUpdate;
  bool yes = false;
  std::string wrong;  // what makes a usage error
};

std::optional<Command> CommandOption(const std::string& arg) {
  if (arg == "--recover") return Command::kRecover;
  if (arg == "--dry-run") return Command::kDryRun;
  if (arg == "--help") return Command::kHelp;
  if (arg == "--version") return Command::kVersion;
  return std::nullopt;
}

// Every argument is an option: an argument the installer does not know
// must not go unnoticed, as an update that starts anyway. The usage error
// names it.
Options ReadOptions(int argc, char** argv) {
  Options options;
  for (std::string arg : std::vector<std::string>(argv + 1, argv + argc)) {
    std::optional<Command> command = CommandOption(arg);
    if (arg == "--yes") {
      options.yes = true;
    } else if (!command) {
      options.wrong = arg.starts_with("-") ? "unknown option " + arg : "unexpected argument " + arg;
    } else if (options.command != Command::kUpdate) {
      options.wrong = arg + " cannot go with another of --recover, --dry-run, --help, --version";
    } else {
      options.command = *command;
    }
    if (!options.wrong.empty()) {
      options.command = Command::kUsageError;
      break;
    }
  }
  return options;
}

// While the files change, a stop signal asks the run to end at a safe point
// rather than killing it between a backup and an install.
// A stop that rolled the run back ends with a line that says so.
int RunUpdate(const Configuration& config, FrontEnd& front_end, FileSystem& files, RunLog& log) {
  common::StopSignals stop_signals;
  UpdateRun run(config, front_end, files);
  run.SetStopCheck(&common::StopSignals::Requested);
  run.SetLog(&log);
  int exit_status = kExitSuccess;
  try {
    exit_status = run.Run();
  } catch (const ConfigurationError& error) {
    // A package file found not to be the package's as the run wrote it
    // ahead, before its first change.
    return ConfigurationErrorExit(front_end, error.what());
  }
  if (exit_status == kExitRolledBack && common::StopSignals::Requested()) {
    std::cerr << "setup: stopped by a signal; the update was rolled back and every file put "
                 "back as it was."
              << std::endl;
  }
  return exit_status;
}

// Whatever the run did not expect (memory running out, say) ends here, in
// a box and the exit status of any other stop rather than an abort. By then
// the objects of the run have removed their temporary files and let go of
// the lock.
int ShowUnexpectedStop(FrontEnd& front_end, const std::string& reason) {
  try {
    front_end.ShowMessage(ConfigurationErrorBox(reason));
  } catch (...) {
    std::fputs(("setup: " + ShownText(reason) + "\n").c_str(), stderr);
  }
  return kExitStopped;
}

int RunInstaller(FrontEnd& front_end, const Places& places, FileSystem& files) {
  int exit_status = kExitSuccess;
  std::optional<Configuration> config = StartUp(front_end, places, files, exit_status);
  if (!config) return exit_status;

  // ---- Hand-over to the update run -------------------------------------
  // The configuration is complete and the installation locked (the lock
  // lives in `config` until the run returns); the update run takes it from
  // here and its result is the exit status. What the log holds so far is on
  // the disk before the first change.
  places.log->Write(std::cerr);
  return RunUpdate(*config, front_end, files, *places.log);
}

int RunRecovery(FrontEnd& front_end, const Places& places, FileSystem& files) {
  bool nothing = false;
  RecoveryReport report;
  int exit_status = RecoverOnly(front_end, places, files, &nothing, &report);
  if (nothing) std::cout << "Nothing to recover." << std::endl;
  // A recovery that could not put everything back has named what it left in
  // its box.
  if (!nothing && exit_status == kExitSuccess) std::cout << RecoveryClosing(report) << std::endl;
  return exit_status;
}

// How the run ended, for the log's last line.
std::string ResultOf(Command command, int exit_status, bool stopped) {
  switch (exit_status) {
    case kExitSuccess: return command == Command::kRecover ? "recovered" : "success";
    case kExitCancelledAtWelcome: return "cancelled before any change";
    case kExitConfigurationError: return "configuration error, nothing changed";
    case kExitRolledBack:
      return stopped ? "stopped by a signal, rolled back" : "cancelled, rolled back";
    default: return "stopped, files not put back or another failure";
  }
}

// The log of runs; nothing, after the error exit's box, when it is not to
// be trusted.
std::optional<RunLog> OpenLog(const std::string& run_log, FrontEnd& front_end,
                              int& exit_status) {
  try {
    return RunLog(OpenRunLogFile(run_log), static_cast<long>(::getpid()), LogTimeNow);
  } catch (const ConfigurationError& error) {
    exit_status = ConfigurationErrorExit(front_end, error.what());
    return std::nullopt;
  }
}

// Whatever the run did not expect ends in the box of ShowUnexpectedStop.
int RunCommand(Command command, FrontEnd& front_end, const Places& places, FileSystem& files) {
  try {
    if (command == Command::kDryRun) return DryRun(front_end, places, std::cout);
    if (command == Command::kRecover) return RunRecovery(front_end, places, files);
    return RunInstaller(front_end, places, files);
  } catch (const std::bad_alloc&) {
    return ShowUnexpectedStop(front_end, ErrorLine(ENOMEM, std::strerror(ENOMEM)));
  } catch (const std::exception& unexpected) {
    return ShowUnexpectedStop(front_end, unexpected.what());
  } catch (...) {
    return ShowUnexpectedStop(front_end, "Unknown error");
  }
}

}  // namespace

int SetupMain(int argc, char** argv, FileSystem& files, const std::string& state_folder,
              const std::string& run_log) {
  // A reader that goes away must not kill the installer in the middle of
  // an update: writes to it just fail.
  std::signal(SIGPIPE, SIG_IGN);

  Options options = ReadOptions(argc, argv);
  Command command = options.command;
  switch (command) {
    case Command::kHelp: std::cout << kUsage; return kExitSuccess;
    case Command::kVersion: std::cout << kVersion << "\n"; return kExitSuccess;
    case Command::kUsageError:
      std::cerr << "setup: " << options.wrong << "\n" << kUsage;
      return kExitConfigurationError;
    case Command::kUpdate:
    case Command::kRecover:
    case Command::kDryRun: break;
  }

  // The package is the folder the program lies in: without /proc that is
  // not known, and no other folder (the current one, say) may stand in.
  std::error_code error;
  std::filesystem::path installer = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !installer.is_absolute()) {
    std::cerr << "setup: the folder of the update package cannot be found: /proc/self/exe: "
              << (error ? error.message() : "not an absolute path") << " (is /proc mounted?)"
              << std::endl;
    return kExitConfigurationError;
  }
  // Windows where a display answers, the terminal everywhere else; the
  // logic is the same for both. Qt is given none of the arguments, which
  // are the installer's own. A dry run asks nothing, as an unattended run.
  bool unattended = options.yes || command == Command::kDryRun;
  ReportingFrontEnd front_end(MakeFrontEnd(1, argv, installer, unattended), std::cerr);

  // A dry run changes nothing and leaves no record.
  RunLog log;
  if (command != Command::kDryRun) {
    int exit_status = kExitSuccess;
    std::optional<RunLog> opened = OpenLog(run_log, front_end, exit_status);
    if (!opened) return exit_status;
    log = std::move(*opened);
    front_end.SetRecord([&log](const std::string& line) { log.Note(line); });
  }
  log.Note(std::string("start ") + kVersion + (command == Command::kRecover ? " --recover" : "") +
           (options.yes ? " --yes" : "") + " " + installer.string());
  Places places{installer, state_folder, &log};
  int exit_status = RunCommand(command, front_end, places, files);
  log.Note("end exit " + std::to_string(exit_status) + " " +
           ResultOf(command, exit_status, common::StopSignals::Requested()));
  log.Write(std::cerr);
  return exit_status;
}

}  // namespace setup
