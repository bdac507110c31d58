// Test support: a private CUPS spooler (scripts/capture-spooler.sh) in a
// temporary folder. Its backend keeps every job's document as it was sent,
// so tests see what a printer would get.
#ifndef QUILLMARK_TESTING_TEST_SPOOLER_H_
#define QUILLMARK_TESTING_TEST_SPOOLER_H_

#include <string>
#include <vector>

namespace quillmark {

struct CapturedJob {
  std::string title;
  std::string pdf;      // path of the document
  std::string copies;   // copies the spooler asked the backend for
  std::string options;  // the job's options as the backend got them
};

class CaptureSpooler {
 public:
  static bool CupsdInstalled();

  // Starts a spooler with the raw queue "Capture" as its default, with the
  // lines conf added to its cupsd.conf ("MaxJobs 5"). Throws
  // std::runtime_error when it does not start.
  explicit CaptureSpooler(const std::vector<std::string>& conf = {});
  // Stops it and removes its folder.
  ~CaptureSpooler();
  // Stops its cupsd only, as a machine's spooler goes away mid-run.
  void StopDaemon();
  CaptureSpooler(const CaptureSpooler&) = delete;
  CaptureSpooler& operator=(const CaptureSpooler&) = delete;

  // For CUPS_SERVER.
  std::string socket() const { return dir_ + "/cups.sock"; }
  // A queue on the same backend, driven by the PPD text ppd, with lpadmin's
  // options ("Duplex=DuplexNoTumble") as its defaults.
  void AddQueue(const std::string& name, const std::string& ppd,
                const std::vector<std::string>& options = {});
  // A driverless queue ("everywhere") on the IPP printer at uri: CUPS asks
  // the printer what it takes, its margins among it.
  void AddDriverlessQueue(const std::string& name, const std::string& uri);
  // The backend takes this long for each job from now on: a slow printer.
  void SlowDown(double seconds);
  // Runs a CUPS administration command (cupsreject, lpadmin, ...) on it.
  void Admin(const std::vector<std::string>& argv);
  // Waits until the queues are empty; the jobs in the order they came.
  std::vector<CapturedJob> Jobs();

 private:
  std::string dir_;
};

// A driverless (IPP Everywhere) printer on localhost
// (scripts/ipp-printer.sh): ippeveprinter taking PDF on A4, reporting the
// margins given, keeping every document it receives.
class IppPrinter {
 public:
  static bool Installed();

  // Margins in hundredths of a millimetre, as IPP counts them; the document
  // formats it takes. Throws std::runtime_error when it does not start.
  IppPrinter(int left, int top, int right, int bottom,
             const std::string& formats = "application/pdf,image/pwg-raster");
  // Stops it and removes its folder.
  ~IppPrinter();
  IppPrinter(const IppPrinter&) = delete;
  IppPrinter& operator=(const IppPrinter&) = delete;

  const std::string& uri() const { return uri_; }
  // The documents it has received, in the order they came.
  std::vector<std::string> Documents();

 private:
  std::string dir_;
  std::string uri_;
};

// Writes the pages of a PWG raster document to a PDF file (CUPS's
// rastertopdf filter), to look at as paper; false when it cannot.
bool PwgRasterToPdf(const std::string& raster, const std::string& pdf);

// The Generic PostScript printer's PPD as CUPS's sample driver makes it
// (ppdc), with its real filters: PDF reaches the backend as PostScript.
// Empty when ppdc is not installed.
std::string GenericPostScriptPpd();

// A PPD for a printer that passes PDF documents through unchanged, whose
// only paper is page_size (a PPD name such as "A4") of width x height points
// with the printable area left bottom right top (points from the bottom-left
// corner, as PPDs count).
std::string PassThroughPpd(const std::string& page_size, int width, int height,
                           const std::string& printable_area);

}  // namespace quillmark

#endif  // QUILLMARK_TESTING_TEST_SPOOLER_H_
