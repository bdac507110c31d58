// Test support: a printer that keeps every finished job for the test to
// look at, and puts nothing out.
#ifndef QUILLMARK_TESTING_KEEPING_PRINTER_H_
#define QUILLMARK_TESTING_KEEPING_PRINTER_H_

#include <ostream>
#include <vector>

#include "job/job.h"
#include "job/printer.h"

namespace quillmark {

class KeepingPrinter : public Printer {
 public:
  void SelectA4() override {}
  void Prepare() override {}
  void PrintJob(const Job& job) override { jobs.push_back(job); }
  void Finish(bool, std::ostream&, std::ostream&) override {}
  std::vector<Job> jobs;
};

}  // namespace quillmark

#endif  // QUILLMARK_TESTING_KEEPING_PRINTER_H_
