/*
 * Parses initialisation files into sections of key/value pairs and answers key and section-list
 * queries with the value limits in ini_file.h. IniFile::Read loads the bytes with ReadBytes,
 * refusing anything that is not a regular file or that exceeds the size limit. ReadSections splits
 * those bytes into lines, decodes each one, and hands it to ReadLine, which tracks the current
 * section through an index. String and Sections then search the parsed sections, applying the
 * length limits only to what is asked for. ReadIniString reads the whole file again on every call.
 */
#include "config/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/text_decoding.h"
#include "config/configuration.h"

namespace setup {
namespace {

using Section = IniSection;

std::string_view TrimBlanks(std::string_view s) {
  // Only space and tab count as blanks; other whitespace is kept.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, so bytes outside A-Z compare exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string_view StripQuotes(std::string_view value) {
  // A single quote character, or quotes that do not match, stay in the value.
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\''))
    return value.substr(1, value.size() - 2);
  return value;
}

// The return type follows the container, so one template serves the const String and the mutable
// ReadLine.
template <typename Sections>
auto FindSection(Sections& sections, std::string_view name) -> decltype(&sections[0]) {
  for (auto& section : sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

// Takes one line (end of line already removed). `current` indexes the
// section the keys go to: none before the first section and inside a
// repeated section, whose keys the first occurrence hides.
constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);

// corvale.ini is the installed system's own file: read as it is.
constexpr std::size_t kNoSizeLimit = static_cast<std::size_t>(-1);

void ReadLine(std::string_view line, std::vector<Section>& sections, std::size_t& current) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    // A "[" line without "]" is not a section header; it falls through and can still be read as a
    // key.
    std::size_t close = line.find(']');
    if (close != std::string_view::npos) {
      std::string name(TrimBlanks(line.substr(1, close - 1)));
      // A repeated section sets current to kNoSection, so its keys are dropped, not merged.
      if (FindSection(sections, name)) {
        current = kNoSection;
      } else {
        sections.push_back({name, {}});
        current = sections.size() - 1;
      }
      return;
    }
  }
  std::size_t equals = line.find('=');
  // Keys are ignored before the first section and in repeated sections.
  if (equals == std::string_view::npos || current == kNoSection) return;
  std::string_view name = TrimBlanks(line.substr(0, equals));
  if (name.empty()) return;
  auto& keys = sections[current].keys;
  for (const auto& key : keys)
    if (SameName(key.first, name)) return;
  keys.push_back(
      {std::string(name), std::string(StripQuotes(TrimBlanks(line.substr(equals + 1))))});
}

// The whole file, or nothing when it is not a readable regular file. Opened
// without waiting, so that a FIFO in its place cannot hold the run up.
std::optional<std::string> ReadBytes(const std::string& file, std::size_t max_bytes) {
  // O_NONBLOCK keeps a FIFO from blocking the open until a writer appears.
  int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Rejects an oversized file from its size, before reading anything.
    if (static_cast<std::size_t>(st.st_size) > max_bytes) {
      close(fd);
      throw IniFileTooLarge(file);
    }
    bytes.emplace();
    char buffer[65536];
    for (;;) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      // A read interrupted by a signal is retried.
      if (got < 0 && errno == EINTR) continue;
      // A read error discards what was read, so the caller sees the file as unreadable.
      if (got < 0) bytes.reset();
      if (got <= 0) break;
      bytes->append(buffer, got);
      // Checked again while reading, since the file can grow after fstat.
      if (bytes->size() > max_bytes) {
        close(fd);
        throw IniFileTooLarge(file);
      }
    }
  }
  close(fd);
  return bytes;
}

std::vector<Section> ReadSections(std::string_view rest) {
  // Drops a UTF-8 byte-order mark.
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  std::vector<Section> sections;
  std::size_t current = kNoSection;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Both "\r\n" and "\n" end a line; a lone "\r" elsewhere stays in the line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    ReadLine(common::DecodeLine(line), sections, current);
  }
  return sections;
}

}  // namespace

std::optional<IniFile> IniFile::Read(const std::string& file, std::size_t max_bytes) {
  std::optional<std::string> bytes = ReadBytes(file, max_bytes);
  if (!bytes) return std::nullopt;
  return IniFile(file, ReadSections(*bytes));
}

std::optional<std::string> IniFile::String(const std::string& section,
                                           const std::string& key) const {
  const Section* found = FindSection(sections_, section);
  if (!found) return std::nullopt;
  for (const auto& [name, value] : found->keys) {
    if (!SameName(name, key)) continue;
    // An empty value is treated like a missing key.
    if (value.empty()) return std::nullopt;
    // The limit counts characters, not bytes.
    if (common::CountCharacters(value) > kMaxValueCharacters)
      throw ConfigurationError("Key value " + key + " in section " + section + " is too long in " +
                               file_);
    return value;
  }
  return std::nullopt;
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  // For example, the names "A" and "BC" count as 1 + (1+1) + (2+1) = 6 characters.
  std::size_t list_characters = 1;  // the list's closing terminator
  for (const Section& section : sections_) {
    // An empty name would end the list as the profile reader hands it
    // over, and with it every section after it; it names no system anyway.
    if (section.name.empty()) continue;
    list_characters += common::CountCharacters(section.name) + 1;
    names.push_back(section.name);
  }
  if (list_characters > kMaxSectionListCharacters ||
      names.size() > static_cast<std::size_t>(kMaxSections))
    throw ConfigurationError("Too many sections in " + file_);
  return names;
}

std::optional<std::string> ReadIniString(const std::string& section, const std::string& key,
                                         const std::string& file) {
  // corvale.ini has no size limit here, so IniFileTooLarge never comes from this call.
  std::optional<IniFile> ini = IniFile::Read(file, kNoSizeLimit);
  if (!ini) return std::nullopt;
  return ini->String(section, key);
}

}  // namespace setup
