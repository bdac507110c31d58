#include "printers/single_pdf_printer.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "run_error.h"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

class SingleFilePdfPrinterTest : public ::testing::Test {
 protected:
  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  // A job of pages with a line of text each.
  static Job TextJob(const std::string& title, int pages = 1) {
    Job job;
    job.title = title;
    for (int p = 0; p < pages; ++p) {
      PageItem item;
      item.x = 37, item.y = 15;
      item.font = {"Times New Roman", 14, true};
      item.text = "Page " + std::to_string(p + 1);
      job.pages.push_back(Page{{item}});
    }
    return job;
  }

  TextMetrics metrics_;
  common::test::TempDir temp_;
  fs::path dir_ = temp_.path();
  std::string base_ = (dir_ / "payroll").string();
};

// The file is written as the jobs come: a write that fails part way stops
// the run, and no file is left, not even a temporary one; the closing line
// and the error say so, and none of the jobs before it counts as printed.
TEST_F(SingleFilePdfPrinterTest, AFileThatCannotBeWrittenToTheEndIsNotLeftNorCounted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fill_the_disk = [&] {
    // A file system that takes 300 KB a file, as a disk running full.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {300 * 1024, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string stop, finished;
    bool lost = false;
    {
      SingleFilePdfPrinter printer({base_, 0644}, metrics_);
      for (int k = 0; k < 2000 && stop.empty(); ++k) {
        try {
          printer.PrintJob(TextJob("t", 3));
        } catch (const RunError& e) {
          stop = e.what();
        }
      }
      // Space freed before the end must not finish a file with a hole.
      limit.rlim_cur = RLIM_INFINITY;
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::ostringstream out, err;
      try {
        printer.Finish(false, out, err);
      } catch (const RunError&) {
      }
      finished = out.str();
      lost = printer.LostEarlierJobs();
    }
    if (stop !=
            "cannot write " + base_ + ".pdf: File too large; " + base_ + ".pdf was not written" ||
        finished != "Wrote no PDF files\n" || !lost || !FilesInFolder().empty()) {
      std::cerr << "stopped with \"" << stop << "\", finished \"" << finished << "\", left "
                << FilesInFolder().size();
      std::exit(1);
    }
    std::exit(0);
  };
  EXPECT_EXIT(fill_the_disk(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillmark
