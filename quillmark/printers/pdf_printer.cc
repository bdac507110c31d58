#include "printers/pdf_printer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include "common/write_all.h"
#include "message_text.h"
#include "printers/pending_file.h"
#include "run_error.h"

namespace quillmark {
namespace {

constexpr int kResolution = 1200;

std::string NumberText(int k) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", k);
  return digits;
}

// The job numbers of files "<name>-<number>.pdf" and
// "<name>-<number>-<payee>.pdf" in folder, as this printer names them.
std::vector<std::pair<int, std::string>> NumbersInFolder(const std::string& folder,
                                                         const std::string& name) {
  std::vector<std::pair<int, std::string>> numbers;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return numbers;
  std::string prefix = name + "-";
  while (struct dirent* entry = ::readdir(dir)) {
    std::string file = entry->d_name;
    if (file.size() <= prefix.size() + 4 || !file.starts_with(prefix) || !file.ends_with(".pdf"))
      continue;
    std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - 4);
    digits = digits.substr(0, digits.find('-'));
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int k = std::stoi(digits);
    if (NumberText(k) == digits) numbers.emplace_back(k, folder + file);
  }
  ::closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Makes folder and its missing parents, open to their owner only: they
// hold payroll data.
void MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw RunError("cannot make the folder " + part + ": " + std::strerror(errno));
    if (slash == std::string::npos) return;
  }
}

void WriteAll(int fd, const char* data, qsizetype size, const std::string& path) {
  if (int error = common::WriteAll(fd, data, static_cast<std::size_t>(size)); error != 0)
    throw RunError("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

PdfPrinter::PdfPrinter(std::string base, mode_t export_permissions, TextMetrics& metrics,
                       Naming naming, bool make_folder)
    : base_(std::move(base)),
      mode_(export_permissions & 0666),
      writer_(metrics),
      painter_(metrics),
      naming_(naming),
      make_folder_(make_folder) {}

PdfPrinter::~PdfPrinter() {
  if (flush_fd_ >= 0) ::close(flush_fd_);
}

std::string PdfPrinter::BaseForExportFile(const std::string& export_path) {
  std::size_t slash = export_path.rfind('/');
  std::string name = slash == std::string::npos ? export_path : export_path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return name;
}

std::string PdfPrinter::FileName(int k, const std::string& payee) const {
  std::string name = base_ + "-" + NumberText(k);
  if (naming_ == Naming::kPayeeNames && !payee.empty()) name += "-" + payee;
  return name + ".pdf";
}

void PdfPrinter::Prepare() {
  std::size_t slash = base_.rfind('/');
  if (make_folder_ && slash != std::string::npos && slash != 0) MakeFolders(base_.substr(0, slash));
  // A trial file now rather than a failure after the first record.
  PendingFile trial(naming_ == Naming::kSingleFile ? SingleFileName() : FileName(1), mode_);
}

QByteArray PdfPrinter::Render(const Job& job) {
  if (writer_.CanWrite(job)) return writer_.Write(job);
  // A face without TrueType outlines, the family's own or one Qt picked for
  // shaped text: Qt's own writer embeds any face, at a cost per file.
  return RenderWithQt(job);
}

QByteArray PdfPrinter::RenderWithQt(const Job& job) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(kResolution);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  writer.setTitle(QString::fromStdString("quillmark - " + job.title));
  writer.setCreator("quillmark");
  painter_.Paint(job, writer, [&] { return writer.newPage(); });
  return bytes;
}

void PdfPrinter::PrintJob(const Job& job) {
  if (naming_ == Naming::kSingleFile) {
    // Qt's writer makes files of their own only.
    if (!writer_.CanWrite(job))
      throw RunError(
          "the record needs a font without TrueType outlines, which only a PDF file of "
          "its own can take: print it without --single-file");
    if (written_ == 0) BeginSingleFile();
    try {
      writer_.Append(job);
    } catch (const std::exception& e) {
      // Half a page may be in the file: it cannot be finished.
      single_file_error_ = e.what();
      writer_.Abandon();
      single_file_.reset();
      throw;
    }
    ++written_;
    return;
  }
  int number = job.number > 0 ? job.number : last_number_ + 1;
  std::string path = FileName(number, job.payee);
  WriteFile(path, Render(job));
  if (written_ == 0) first_name_ = path;
  in_sequence_ = in_sequence_ && (written_ == 0 || number == last_number_ + 1);
  last_name_ = path;
  last_number_ = number;
  ++written_;
}

void PdfPrinter::WriteFile(const std::string& path, const QByteArray& bytes) {
  PendingFile pending(path, mode_);
  WriteAll(pending.fd(), bytes.constData(), bytes.size(), path);
  if (flush_fd_ < 0) KeepForFlush(pending.fd(), path);
  pending.Commit();
}

// The single file is written as the jobs come, not kept in memory: it may
// hold a whole year's records.
void PdfPrinter::BeginSingleFile() {
  single_file_.emplace(SingleFileName(), mode_);
  writer_.Begin(base_.substr(base_.rfind('/') + 1), [this](const char* data, qsizetype size) {
    WriteAll(single_file_->fd(), data, size, SingleFileName());
  });
}

void PdfPrinter::FinishSingleFile() {
  if (!single_file_) throw RunError(single_file_error_);
  writer_.Finish();
  if (flush_fd_ < 0) KeepForFlush(single_file_->fd(), SingleFileName());
  single_file_->Commit();
  single_file_.reset();
}

void PdfPrinter::KeepForFlush(int fd, const std::string& path) {
  flush_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (flush_fd_ < 0) throw RunError("cannot write " + path + ": " + std::strerror(errno));
}

// One flush of their file system at the end rather than one per file: each
// flush waits for a disk commit, and a run writes a file per record. It
// makes the renames durable as well.
void PdfPrinter::FlushToDisk() {
  if (flush_fd_ < 0) return;
  if (::syncfs(flush_fd_) != 0) {
    int error = errno;
    throw RunError("cannot flush the PDF files to the disk: " + std::string(std::strerror(error)));
  }
}

void PdfPrinter::Finish(bool whole_file, std::ostream& out, std::ostream& err) {
  if (naming_ == Naming::kSingleFile && written_ > 0) {
    first_name_ = last_name_ = SingleFileName();
    FinishSingleFile();
  }
  FlushToDisk();
  // The names hold the export's, which may hold anything: one line each.
  const std::string first = EscapeControlCharacters(first_name_);
  const std::string last = EscapeControlCharacters(last_name_);
  if (written_ == 0)
    out << "Wrote no PDF files\n";
  else if (first_name_ == last_name_)
    out << "Wrote " << first << "\n";
  else if (in_sequence_)
    out << "Wrote " << first << " to " << last << "\n";
  else
    out << "Wrote " << first << " to " << last << " (" << written_ << " files)\n";
  if (whole_file && naming_ != Naming::kSingleFile) WarnOfStaleFiles(err);
}

// Files numbered past this run's last are from an earlier, longer run and
// would be taken for part of this one.
void PdfPrinter::WarnOfStaleFiles(std::ostream& err) const {
  std::size_t slash = base_.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : base_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? base_ : base_.substr(slash + 1);
  std::vector<std::string> stale;
  for (const auto& [k, file] : NumbersInFolder(folder, name))
    if (k > last_number_) stale.push_back(file);
  if (stale.empty()) return;
  err << "quillmark: warning: ";
  if (stale.size() == 1)
    err << EscapeControlCharacters(stale.front()) << " is";
  else
    err << stale.size() << " files, " << EscapeControlCharacters(stale.front()) << " to "
        << EscapeControlCharacters(stale.back()) << ", are";
  err << " left from an earlier run\n";
}

}  // namespace quillmark
