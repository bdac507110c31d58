// The folder the PDF printers write in, and what holds for every file they
// write there. The files hold the payroll's data: they are no more open than
// the export file, folders made for them are open to their owner only, none
// of them replaces the export file, and they are on the disk before the
// closing line says they were written.
//
// Each file is written under a short temporary name in the folder
// (common::PendingFile, relative to the folder opened once) and renamed
// over its final name when complete, so that no reader ever sees half a
// file; whatever ends the run early (an error, an interrupt, a hang-up, a
// terminate signal) takes the temporary file with it.
#ifndef QUILLMARK_PRINTERS_PDF_FOLDER_H_
#define QUILLMARK_PRINTERS_PDF_FOLDER_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/file_id.h"
#include "common/pending_file.h"
#include "common/unique_fd.h"

namespace quillmark {

// How a run's PDF files are written, whichever printer writes them.
struct PdfOutput {
  PdfOutput() = default;
  PdfOutput(std::string base, mode_t export_permissions, bool make_folder = false,
            std::vector<common::FileId> never_replace = {})
      : base(std::move(base)),
        export_permissions(export_permissions),
        make_folder(make_folder),
        never_replace(std::move(never_replace)) {}

  // A path without the number and extension ("payroll" for files
  // payroll-0001.pdf, ... in the current folder); messages and the closing
  // line name the files the way base does.
  std::string base;
  // The files get its read and write bits, less the umask.
  mode_t export_permissions = 0600;
  // Whether base's folder and its missing parents are made when missing;
  // otherwise a missing folder stops the run.
  bool make_folder = false;
  // Files no PDF file may replace: the export file, and the name it was
  // given by when that is a link.
  std::vector<common::FileId> never_replace;
  // The export file's name without its folders, which a file of the whole
  // run is titled by; empty for the stem.
  std::string export_name;
};

// The base for an export file: its name without the last extension (a name
// without a dot, or whose only dot is the first character, stays whole),
// in the current folder.
std::string PdfBaseForExportFile(const std::string& export_path);

class PdfFolder {
 public:
  explicit PdfFolder(PdfOutput output);

  const std::string& base() const { return output_.base; }
  // base's folder with its slash, empty for the current folder.
  const std::string& folder() const { return folder_; }
  // The last part of base, the stem of every file name.
  const std::string& stem() const { return stem_; }
  // What a file of the whole run is titled by: the export's name.
  const std::string& export_name() const {
    return output_.export_name.empty() ? stem_ : output_.export_name;
  }

  // Makes the folder when asked to and opens it. Throws RunError. Called
  // by everything below when not yet done.
  void Open();
  // The longest file name the folder takes, in bytes.
  std::size_t name_max();
  // The names in the folder; none when it cannot be listed.
  std::vector<std::string> Names();

  // Throws RunError when the file of that name in the folder is one of
  // output.never_replace.
  void RefuseToReplaceExport(const std::string& name);

  // A new file to be named name when committed. Throws RunError when the
  // folder cannot take it.
  std::unique_ptr<common::PendingFile> Create(const std::string& name);
  // Writes size bytes to file, to be named name. Throws RunError.
  void Write(common::PendingFile& file, const std::string& name, const char* data,
             std::size_t size);
  // Renames file over name, keeping a way to the file system for the
  // flush at the end. Throws RunError; the temporary file is gone either
  // way.
  void Commit(common::PendingFile& file, const std::string& name);
  // Flushes the files committed to the disk. Throws RunError.
  void FlushToDisk();

 private:
  PdfOutput output_;
  mode_t mode_;
  std::string folder_, stem_;
  common::UniqueFd fd_;        // a way to the folder, not the right to read it
  common::UniqueFd flush_fd_;  // the first file committed, open
};

}  // namespace quillmark

#endif  // QUILLMARK_PRINTERS_PDF_FOLDER_H_
