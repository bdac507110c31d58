/*
 * Builds a temporary installation and update package, then runs the installer over them as a child
 * process and drives it. UpdatePackage lays out the folders, copies the build and writes the list,
 * update files and manifest, and it gathers the launcher and environment that RunSetup hands to
 * RunningSetup. RunningSetup holds a child whose stdin is a pipe and whose stdout and stderr go to
 * files that are polled while it runs. The child is killed and reaped on destruction unless its
 * end was seen. HandToServiceAccount hands over only what exists when it is called.
 */
#include "testing/test_update_package.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "config/manifest.h"

namespace setup::runtest {

namespace {

// The installer is run from the package folder: a file system mounted
// noexec will not do.
std::filesystem::path FolderFor(Storage storage) {
  std::filesystem::path memory = "/dev/shm";
  struct statvfs st;
  // Memory is used only when it is asked for and /dev/shm is writable, searchable and not mounted
  // noexec; otherwise the system's temporary folder is used.
  if (storage == Storage::kMemory && ::access(memory.c_str(), W_OK | X_OK) == 0 &&
      ::statvfs(memory.c_str(), &st) == 0 && (st.f_flag & ST_NOEXEC) == 0)
    return memory;
  return std::filesystem::temp_directory_path();
}

}  // namespace

UpdatePackage::UpdatePackage(Installer installer, Storage storage) : temp(FolderFor(storage)) {
  ep = temp / "ep";
  package = temp / "package";
  std::filesystem::create_directories(ep);
  std::filesystem::create_directories(package);
  std::filesystem::copy_file(
      installer == Installer::kShippedProgram ? SETUP_BIN : SETUP_HALTING_BIN, Program());
  state = temp / "setup-state";
  log = temp / "setup-state.log";
  common::test::WriteFile(temp / "ini/corvale.ini", "[CORVALE]\r\nEP=" + ep + "\r\n");
  environment["KXWINIPATH"] = temp / "ini";
}

void UpdatePackage::HandToServiceAccount() {
  // lchown gives away links themselves rather than their targets; the iteration leaves out temp
  // itself, hence the chown after it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    if (::lchown(entry.path().c_str(), kServiceAccount, kServiceAccount) != 0)
      throw std::runtime_error("lchown " + entry.path().string());
  }
  if (::chown(temp.path().c_str(), kServiceAccount, kServiceAccount) != 0)
    throw std::runtime_error("chown " + temp.path().string());
  // setpriv switches the real and effective user and group and drops supplementary groups before
  // running what follows "--".
  launcher = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kServiceAccount),
              "--regid=" + std::to_string(kServiceAccount), "--clear-groups", "--"};
  environment["HOME"] = temp.path().string();
  environment["XDG_STATE_HOME"] = temp / "state-home";
  log = temp / "state-home/tarnwick-setup.log";
}

void UpdatePackage::WriteList(const std::string& text) const {
  common::test::WriteFile(package + "/setup.ini", text);
}

void UpdatePackage::WriteUpdate(const std::string& name, const std::string& content,
                                mode_t mode) const {
  common::test::WriteFile(package + "/" + name, content, mode);
}

void UpdatePackage::WriteGoneUpdate(const std::string& name) {
  WriteUpdate(name, "there for the checks, gone for the copy");
  // The file exists so that the checks find it; the name goes to the tests' build through
  // SETUP_TEST_GONE.
  environment["SETUP_TEST_GONE"] = name;
}

void UpdatePackage::WriteManifest(const std::vector<std::string>& names) const {
  std::string text = "# package test-update 1.0\n";
  for (const std::string& name : names) {
    ManifestFile file = DigestOfFile(package + "/" + name);
    // Each file gets a "# size" line, then a line in sha256sum's form with two spaces between the
    // digest and the name, both taken from the file as it is now.
    text += "# size " + std::to_string(file.size) + " " + name + "\n";
    text += file.sha256 + "  " + name + "\n";
  }
  common::test::WriteFile(package + "/setup.sums", text);
}

RunningSetup::RunningSetup(const std::string& program,
                           const common::test::EnvironmentChanges& environment,
                           const std::vector<std::string>& arguments) {
  // Members are initialized before the body runs, so output_folder_ already exists here.
  output_path_ = output_folder_ / "stdout";
  int in_pipe[2];
  // O_CLOEXEC keeps the child from holding the write end, which would stop its stdin from ever
  // ending; the dup2 onto 0 clears the flag for the read end.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  // The child opens and truncates its stdout and stderr files itself, so the test can read them by
  // path while it runs.
  posix_spawn_file_actions_addopen(&actions, 1, output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, (output_folder_ / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  try {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = common::test::SpawnProcess(argv, environment, actions);
  } catch (...) {
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    throw;
  }
  ::close(in_pipe[0]);
  // With the read end closed here, a write after the child has ended fails with EPIPE instead of
  // filling a pipe nobody reads.
  input_ = in_pipe[1];
}

RunningSetup::~RunningSetup() {
  // Unless an end was seen, the child is killed and reaped so that it does not outlive the test.
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) ::close(input_);
}

std::string RunningSetup::Output() const { return common::test::ReadFile(output_path_); }

std::string RunningSetup::Errors() const {
  return common::test::ReadFile(output_folder_ / "stderr");
}

bool RunningSetup::WaitForOutput(const std::string& text, int count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string output = Output();
    int found = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" in "aaa" is found twice.
    for (std::size_t at = output.find(text); at != std::string::npos;
         at = output.find(text, at + 1)) {
      ++found;
    }
    if (found >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A program that ended before reading its answers closed the pipe: what it
// said and how it ended tell the test more than a failed write would.
void RunningSetup::Input(const std::string& text) {
  ssize_t written = ::write(input_, text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size())) return;
  // A short write throws; EPIPE reaches this line only when SIGPIPE is ignored.
  if (written < 0 && errno == EPIPE) return;
  throw std::runtime_error("cannot answer");
}

bool RunningSetup::WaitUntilStopped() {
  int status = 0;
  // WUNTRACED also returns when the child stops; once the child has been reaped, waitpid fails and
  // this throws.
  if (::waitpid(pid_, &status, WUNTRACED) != pid_) throw std::runtime_error("waitpid");
  if (WIFSTOPPED(status)) return true;
  status_ = status;
  ended_ = true;
  return false;
}

bool RunningSetup::WaitForEnd(int seconds) {
  // seconds * 20 polls, 50 ms apart, make up the limit; WNOHANG returns 0 while the child still
  // runs.
  for (int waited = 0; !ended_ && waited < seconds * 20; ++waited) {
    pid_t ended = ::waitpid(pid_, &status_, WNOHANG);
    if (ended == pid_) ended_ = true;
    if (ended < 0) throw std::runtime_error("waitpid");
    if (!ended_) ::usleep(50000);
  }
  if (ended_) return true;
  ::kill(pid_, SIGKILL);
  return false;
}

void RunningSetup::Signal(int signal_number) { ::kill(pid_, signal_number); }

int RunningSetup::Finish() {
  // Closing stdin first lets a program that is waiting for answers see the end of input.
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  if (!ended_) {
    if (::waitpid(pid_, &status_, 0) != pid_) throw std::runtime_error("waitpid");
    ended_ = true;
  }
  // A child ended by SIGKILL gives -9.
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_);
}

SetupResult RunSetup(const UpdatePackage& package, const std::string& answers,
                     const common::test::EnvironmentChanges& extra_environment,
                     const std::vector<std::string>& arguments) {
  common::test::EnvironmentChanges environment = package.environment;
  // Extra variables override the package's variables of the same name.
  for (const auto& [name, value] : extra_environment) environment[name] = value;
  std::vector<std::string> command = package.launcher;
  command.push_back(package.Program());
  command.insert(command.end(), arguments.begin(), arguments.end());
  // With a launcher set, command[0] is setpriv and the installer is one of its arguments.
  RunningSetup running(command[0], environment, {command.begin() + 1, command.end()});
  // Every answer is written before waiting, and Finish then closes stdin.
  running.Input(answers);
  int status = running.Finish();
  return {status, running.Output(), running.Errors()};
}

}  // namespace setup::runtest
