/*
 * Starts throwaway print services for tests and reads back what they received. CaptureSpooler and
 * IppPrinter each own a fresh /tmp folder, drive a shell script on it with start, stop and wait
 * commands, and remove the folder when they go. A constructor that fails cleans up after itself,
 * since no destructor runs then. The free functions build PPD texts for AddQueue and turn PWG
 * raster into PDF with CUPS's filter.
 */
#include "testing/test_spooler.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/testing/test_process.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using common::test::ProcessResult;
using common::test::RunProcess;
using common::test::SplitLines;

// Both scripts are found under the folder named by the QUILLMARK_SOURCE_DIR macro.
const std::string kScript = std::string(QUILLMARK_SOURCE_DIR) + "/scripts/capture-spooler.sh";
const std::string kIppScript = std::string(QUILLMARK_SOURCE_DIR) + "/scripts/ipp-printer.sh";

// mkdtemp replaces the six X's in place and creates the folder, e.g. /tmp/quillmark-ipp-Ab3xYz;
// failure throws.
std::string TempFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

bool CaptureSpooler::CupsdInstalled() {
  return access("/usr/sbin/cupsd", X_OK) == 0 && access("/usr/sbin/lpadmin", X_OK) == 0;
}

CaptureSpooler::CaptureSpooler(const std::vector<std::string>& conf)
    : dir_(TempFolder("quillmark-spooler")) {
  std::vector<std::string> command{kScript, "start", dir_};
  // Extra cupsd.conf lines follow the folder as further arguments to the script's start command.
  command.insert(command.end(), conf.begin(), conf.end());
  ProcessResult r = RunProcess(command, "", "/");
  if (r.status != 0) {
    // A failed start may have left a daemon or files behind, and a throwing constructor gets no
    // destructor, so they are stopped and removed here.
    RunProcess({kScript, "stop", dir_}, "", "/");
    fs::remove_all(dir_);
    throw std::runtime_error("the spooler did not start: " + r.err);
  }
}

CaptureSpooler::~CaptureSpooler() {
  // cupsd writes its state as it goes down: the folder goes after it.
  StopDaemon();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void CaptureSpooler::StopDaemon() {
  pid_t pid = 0;
  // The pid is read before stopping; a missing pid file leaves 0 and skips the wait below.
  std::ifstream(dir_ + "/cupsd.pid.bg") >> pid;
  RunProcess({kScript, "stop", dir_}, "", "/");
  // Polls whether the process still exists, at most 100 times 50 ms (about five seconds), so
  // callers find cupsd gone.
  for (int i = 0; pid > 0 && kill(pid, 0) == 0 && i < 100; ++i) usleep(50000);
}

void CaptureSpooler::AddQueue(const std::string& name, const std::string& ppd,
                              const std::vector<std::string>& options) {
  std::string path = dir_ + "/" + name + ".ppd";
  std::ofstream(path) << ppd;
  // Enabled and accepting (-E) on the capture:/ backend; each option becomes its own -o pair.
  std::vector<std::string> command{"/usr/sbin/lpadmin", "-p", name, "-E", "-v",
                                   "capture:/",         "-P", path};
  for (const std::string& option : options) command.insert(command.end(), {"-o", option});
  Admin(command);
}

void CaptureSpooler::AddDriverlessQueue(const std::string& name, const std::string& uri) {
  Admin({"/usr/sbin/lpadmin", "-p", name, "-E", "-v", uri, "-m", "everywhere"});
}

// Written to the folder's delay file, so only jobs from now on are slowed.
void CaptureSpooler::SlowDown(double seconds) { std::ofstream(dir_ + "/delay") << seconds << "\n"; }

void CaptureSpooler::Admin(const std::vector<std::string>& argv) {
  std::vector<std::string> command = argv;
  // The private socket goes right after the program name, so the command talks to this spooler:
  // {"cupsreject", "Capture"} becomes {"cupsreject", "-h", <dir>/cups.sock, "Capture"}.
  command.insert(command.begin() + 1, {"-h", socket()});
  ProcessResult r = RunProcess(command, "", "/");
  if (r.status != 0) throw std::runtime_error(command[0] + " failed: " + r.err);
}

std::vector<CapturedJob> CaptureSpooler::Jobs() {
  // A nonzero status from the script's wait means jobs stayed queued.
  ProcessResult r = RunProcess({kScript, "wait", dir_}, "", "/");
  if (r.status != 0) throw std::runtime_error("jobs stay queued: " + r.err);
  std::vector<int> ids;
  for (const auto& entry : fs::directory_iterator(dir_ + "/jobs")) {
    std::string name = entry.path().filename();
    // Only job-<id>.pdf names count; substr(4, size - 8) cuts the prefix and .pdf, so job-12.pdf
    // (10 characters) gives substr(4, 2), 12.
    if (name.starts_with("job-") && name.ends_with(".pdf"))
      ids.push_back(std::stoi(name.substr(4, name.size() - 8)));
  }
  // A numeric sort keeps job-10 after job-9, which name order would not.
  std::sort(ids.begin(), ids.end());
  std::vector<CapturedJob> jobs;
  for (int id : ids) {
    std::string stem = dir_ + "/jobs/job-" + std::to_string(id);
    std::vector<std::string> options = SplitLines(Contents(stem + ".options"));
    // Line one is the copies, line two the options; resize pads a short or missing file with empty
    // strings.
    options.resize(2);
    jobs.push_back({Contents(stem + ".title"), stem + ".pdf", options[0], options[1]});
  }
  return jobs;
}

bool IppPrinter::Installed() {
  for (const char* program : {"/usr/sbin/ippeveprinter", "/usr/sbin/avahi-daemon",
                              "/usr/bin/dbus-daemon", "/usr/bin/unshare"})
    if (access(program, X_OK) != 0) return false;
  return true;
}

IppPrinter::IppPrinter(int left, int top, int right, int bottom, const std::string& formats)
    : dir_(TempFolder("quillmark-ipp")) {
  ProcessResult r =
      RunProcess({kIppScript, "start", dir_, std::to_string(left), std::to_string(top),
                  std::to_string(right), std::to_string(bottom), formats},
                 "", "/");
  // The script prints the printer's URI as the last line of its stdout; no output counts as a
  // failed start.
  std::vector<std::string> lines = SplitLines(r.out);
  if (r.status != 0 || lines.empty()) {
    RunProcess({kIppScript, "stop", dir_}, "", "/");
    fs::remove_all(dir_);
    throw std::runtime_error("the IPP printer did not start: " + r.err);
  }
  uri_ = lines.back();
}

IppPrinter::~IppPrinter() {
  RunProcess({kIppScript, "stop", dir_}, "", "/");
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::vector<std::string> IppPrinter::Documents() {
  // ippeveprinter names them "<job id>-<job name>.<extension>".
  std::vector<std::pair<int, std::string>> found;
  for (const auto& entry : fs::directory_iterator(dir_ + "/spool")) {
    std::string name = entry.path().filename();
    // Only names starting with a digit are jobs; stoi reads the leading id and stops at the dash,
    // so 3-report.pdf gives 3, and pairs sort by id, then path.
    if (!name.empty() && name[0] >= '0' && name[0] <= '9')
      found.emplace_back(std::stoi(name), entry.path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> documents;
  for (const auto& [id, path] : found) documents.push_back(path);
  return documents;
}

bool PwgRasterToPdf(const std::string& raster, const std::string& pdf) {
  // A filter's arguments: job, user, title, copies, options, file.
  ProcessResult r = RunProcess(
      {"/usr/lib/cups/filter/rastertopdf", "1", "quillmark", "raster", "1", "", raster}, "", "/");
  // A failed filter, or output not starting with %PDF, writes nothing.
  if (r.status != 0 || !r.out.starts_with("%PDF")) return false;
  std::ofstream out(pdf, std::ios::binary);
  out << r.out;
  return static_cast<bool>(out.flush());
}

std::string GenericPostScriptPpd() {
  // A missing ppdc gives the empty text; a ppdc that runs but yields no generic.ppd throws
  // instead, after its scratch folder is removed.
  if (access("/usr/bin/ppdc", X_OK) != 0) return "";
  std::string folder = TempFolder("quillmark-ppd");
  ProcessResult r =
      RunProcess({"/usr/bin/ppdc", "-d", folder, "/usr/share/cups/drv/sample.drv"}, "", "/");
  std::string ppd = r.status == 0 ? Contents(folder + "/generic.ppd") : "";
  fs::remove_all(folder);
  if (ppd.empty()) throw std::runtime_error("ppdc made no generic.ppd: " + r.err);
  return ppd;
}

std::string PassThroughPpd(const std::string& page_size, int width, int height,
                           const std::string& printable_area) {
  // The same size fills PageSize and PaperDimension: 595 and 842 give "595 842".
  std::string size = std::to_string(width) + " " + std::to_string(height);
  return "*PPD-Adobe: \"4.3\"\n"
         "*FormatVersion: \"4.3\"\n"
         "*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"TEST.PPD\"\n"
         "*Manufacturer: \"Test\"\n"
         "*Product: \"(Test)\"\n"
         "*ModelName: \"Test\"\n"
         "*ShortNickName: \"Test\"\n"
         "*NickName: \"Test\"\n"
         "*PSVersion: \"(3010.000) 0\"\n"
         // PDF reaches the backend as it was sent, with no filter between.
         "*cupsFilter: \"application/pdf 0 -\"\n"
         "*OpenUI *PageSize/Media Size: PickOne\n"
         "*OrderDependency: 10 AnySetup *PageSize\n"
         "*DefaultPageSize: " +
         page_size +
         "\n"
         "*PageSize " +
         page_size + ": \"<</PageSize[" + size +
         "]>>setpagedevice\"\n"
         "*CloseUI: *PageSize\n"
         "*DefaultImageableArea: " +
         page_size +
         "\n"
         "*ImageableArea " +
         page_size + ": \"" + printable_area +
         "\"\n"
         "*DefaultPaperDimension: " +
         page_size +
         "\n"
         "*PaperDimension " +
         page_size + ": \"" + size + "\"\n";
}

}  // namespace quillmark
