#include "printers/pdf_printer.h"

#include <dirent.h>
#include <fcntl.h>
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

// The job numbers of files "<name>-<number>.pdf" in folder, as this printer
// names them.
std::vector<int> NumbersInFolder(const std::string& folder, const std::string& name) {
  std::vector<int> numbers;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return numbers;
  std::string prefix = name + "-";
  while (struct dirent* entry = ::readdir(dir)) {
    std::string file = entry->d_name;
    if (file.size() <= prefix.size() + 4 || !file.starts_with(prefix) || !file.ends_with(".pdf"))
      continue;
    std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - 4);
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    int k = std::stoi(digits);
    if (NumberText(k) == digits) numbers.push_back(k);
  }
  ::closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

PdfPrinter::PdfPrinter(std::string base, mode_t export_permissions, TextMetrics& metrics)
    : base_(std::move(base)), mode_(export_permissions & 0666), writer_(metrics), painter_(metrics) {}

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

std::string PdfPrinter::FileName(int k) const { return base_ + "-" + NumberText(k) + ".pdf"; }

void PdfPrinter::Prepare() {
  // A trial file now rather than a failure after the first record.
  PendingFile trial(FileName(1), mode_);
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
  std::string path = FileName(written_ + 1);
  QByteArray bytes = Render(job);
  PendingFile pending(path, mode_);
  for (qsizetype done = 0; done < bytes.size();) {
    ssize_t n = ::write(pending.fd(), bytes.constData() + done,
                        static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw RunError("cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC));
    done += n;
  }
  if (flush_fd_ < 0) KeepForFlush(pending.fd(), path);
  pending.Commit();
  ++written_;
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
  FlushToDisk();
  if (written_ == 0)
    out << "Wrote no PDF files\n";
  else if (written_ == 1)
    out << "Wrote " << FileName(1) << "\n";
  else
    out << "Wrote " << FileName(1) << " to " << FileName(written_) << "\n";
  if (!whole_file) return;

  // Files numbered past this run's last are from an earlier, longer run and
  // would be taken for part of this one.
  std::size_t slash = base_.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : base_.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? base_ : base_.substr(slash + 1);
  std::vector<int> stale;
  for (int k : NumbersInFolder(folder, name))
    if (k > written_) stale.push_back(k);
  if (stale.empty()) return;
  err << "quillmark: warning: ";
  if (stale.size() == 1)
    err << FileName(stale.front()) << " is";
  else
    err << stale.size() << " files, " << FileName(stale.front()) << " to " << FileName(stale.back())
        << ", are";
  err << " left from an earlier run\n";
}

}  // namespace quillmark
