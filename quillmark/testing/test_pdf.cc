#include "testing/test_pdf.h"

#include <cstring>
#include <regex>
#include <sstream>

#include "common/testing/test_process.h"

namespace quillmark {
namespace {

using common::test::RunProcess;
using common::test::SplitLines;

constexpr double kMmPerPoint = 25.4 / 72.0;

std::string Tool(const std::vector<std::string>& argv) { return RunProcess(argv, "", "/").out; }

std::string Unescape(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities)
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + 1))
      text.replace(at, std::strlen(entity), plain);
  return text;
}

}  // namespace

std::vector<std::vector<PdfWord>> PdfWords(const std::string& path) {
  std::string html = Tool({"/usr/bin/pdftotext", "-bbox", path, "-"});
  std::vector<std::vector<PdfWord>> pages;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (const std::string& line : SplitLines(html)) {
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    std::smatch m;
    if (pages.empty() || !std::regex_search(line, m, word)) continue;
    pages.back().push_back({Unescape(m[5].str()), std::stod(m[1].str()) * kMmPerPoint,
                            std::stod(m[2].str()) * kMmPerPoint,
                            std::stod(m[3].str()) * kMmPerPoint,
                            std::stod(m[4].str()) * kMmPerPoint});
  }
  return pages;
}

const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text) {
  for (const PdfWord& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

int PdfPageCount(const std::string& path) {
  std::smatch m;
  std::string info = Tool({"/usr/bin/pdfinfo", path});
  static const std::regex pages(R"(Pages:\s+([0-9]+))");
  return std::regex_search(info, m, pages) ? std::stoi(m[1].str()) : -1;
}

std::vector<std::string> PdfFontNames(const std::string& path) {
  std::vector<std::string> names;
  std::vector<std::string> lines = SplitLines(Tool({"/usr/bin/pdffonts", path}));
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string name;
    if (fields >> name) names.push_back(name);
  }
  return names;
}

}  // namespace quillmark
