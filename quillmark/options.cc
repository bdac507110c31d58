/*
 * Turns the program's arguments into Options. Options are read in order until "--" or the first
 * argument that is no option, and everything after that is joined with blanks into the path. A
 * value comes after an equals sign or as the next argument. LineList keeps --lines as inclusive
 * ranges for Contains and FirstStartAfter. Options that exclude each other are refused only after
 * all are read, so their order on the line does not matter.
 */
#include "options.h"

#include <limits>
#include <utility>

#include "run_error.h"

namespace quillmark {
namespace {

// A line number from 1, or nothing.
std::optional<std::int64_t> LineNumber(const std::string& text) {
  // Eighteen digits at most keep value below 10^18, under the int64 limit, so the loop cannot
  // overflow; longer text is refused, not read.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Catches 0 and all-zero text such as "000"; other leading zeros are allowed, so "007" is 7.
  if (value < 1) return std::nullopt;
  return value;
}

// Only these options may take the "--name=value" form; any other option with an equals sign is
// refused.
bool TakesValue(const std::string& option) {
  for (const char* name : {"--output", "--printer", "--lines", "--names"})
    if (option == name) return true;
  return false;
}

void RefuseTogether(bool both, const char* one, const char* other) {
  if (both) throw RunError(std::string(one) + " and " + other + " exclude each other");
}

}  // namespace

LineList LineList::Parse(const std::string& text) {
  LineList list;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // With no comma left, npos as the length takes the rest of the text; each part is checked on
    // its own, so the empty part in "3," or ",3" fails.
    std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
    std::size_t dash = part.find('-');
    std::optional<std::int64_t> first = LineNumber(part.substr(0, dash));
    std::optional<std::int64_t> last = first;
    // A dash at the end makes an open range up to the largest int64; otherwise the text after the
    // dash must be one number, so "1-2-3" and "3--5" fail.
    if (dash != std::string::npos)
      last = dash + 1 == part.size() ? std::numeric_limits<std::int64_t>::max()
                                     : LineNumber(part.substr(dash + 1));
    if (!first || !last || *last < *first)
      throw RunError("--lines: \"" + part +
                     "\" is not a line number or range such as 3, 7-9 or 12-");
    list.ranges_.emplace_back(*first, *last);
    if (comma == std::string::npos) return list;
    start = comma + 1;
  }
}

bool LineList::Contains(std::int64_t line) const {
  for (const auto& [first, last] : ranges_)
    if (line >= first && line <= last) return true;
  return false;
}

std::optional<std::int64_t> LineList::FirstStartAfter(std::int64_t last_line) const {
  std::optional<std::int64_t> first;
  for (const auto& [start, end] : ranges_)
    if (start > last_line && (!first || start < *first)) first = start;
  return first;
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::size_t i = 0;
  // The value of "--name=value", or else the next argument.
  std::optional<std::string> attached;
  // Shares i with the loop, so taking the next argument as a value also skips it there.
  auto value = [&](const std::string& option) -> std::string {
    if (attached) return *std::exchange(attached, std::nullopt);
    if (i + 1 >= args.size()) throw RunError(option + " needs a value");
    return args[++i];
  };
  for (; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    // A lone "-" is too short to be an option and becomes the path; a repeated option keeps its
    // last value.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
      if (!TakesValue(arg.substr(0, equals)))
        throw RunError("option " + arg.substr(0, equals) + " takes no value");
      attached = arg.substr(equals + 1);
      arg.resize(equals);
    }
    if (arg == "--help") {
      options.action = Options::Action::kHelp;
    } else if (arg == "--version") {
      options.action = Options::Action::kVersion;
    } else if (arg == "--output") {
      options.output = value(arg);
      if (options.output->empty()) throw RunError("--output needs a folder");
    } else if (arg == "--pdf") {
      options.pdf = true;
    } else if (arg == "--printer") {
      options.printer = value(arg);
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--lines") {
      options.lines = LineList::Parse(value(arg));
    } else if (arg == "--names") {
      if (value(arg) != "payee") throw RunError("--names takes only \"payee\"");
      options.payee_names = true;
    } else if (arg == "--single-file") {
      options.single_file = true;
    } else {
      throw RunError("unknown option " + arg + " (a path that starts with - goes after --)");
    }
  }
  for (std::size_t first = i; i < args.size(); ++i)
    options.path += (i == first ? "" : " ") + args[i];

  RefuseTogether(options.pdf && options.printer, "--pdf", "--printer");
  bool pdf_only = options.output || options.payee_names || options.single_file;
  RefuseTogether(options.printer && pdf_only, "--printer", "--output, --names and --single-file");
  RefuseTogether(options.payee_names && options.single_file, "--names", "--single-file");
  RefuseTogether(options.check && (options.pdf || options.printer || pdf_only), "--check",
                 "the options that choose an output");
  return options;
}

}  // namespace quillmark
