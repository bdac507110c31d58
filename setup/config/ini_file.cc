#include "config/ini_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "common/text_decoding.h"
#include "config/configuration.h"

namespace setup {
namespace {

struct Key {
  std::string name;
  std::string value;
};

struct Section {
  std::string name;
  std::vector<Key> keys;
};

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string_view StripQuotes(std::string_view value) {
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\''))
    return value.substr(1, value.size() - 2);
  return value;
}

Section* FindSection(std::vector<Section>& sections, std::string_view name) {
  for (Section& section : sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

// Takes one line (end of line already removed). `current` indexes the
// section the keys go to: none before the first section and inside a
// repeated section, whose keys the first occurrence hides.
constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);

void ReadLine(std::string_view line, std::vector<Section>& sections, std::size_t& current) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    std::size_t close = line.find(']');
    if (close != std::string_view::npos) {
      std::string name(TrimBlanks(line.substr(1, close - 1)));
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
  if (equals == std::string_view::npos || current == kNoSection) return;
  std::string_view name = TrimBlanks(line.substr(0, equals));
  if (name.empty()) return;
  std::vector<Key>& keys = sections[current].keys;
  for (const Key& key : keys)
    if (SameName(key.name, name)) return;
  keys.push_back(
      {std::string(name), std::string(StripQuotes(TrimBlanks(line.substr(equals + 1))))});
}

// The whole file, or nothing when it is not a readable regular file.
std::optional<std::vector<Section>> ReadIniFile(const std::string& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::string_view rest(bytes);
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);

  std::vector<Section> sections;
  std::size_t current = kNoSection;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ReadLine(common::DecodeLine(line), sections, current);
  }
  return sections;
}

}  // namespace

std::optional<std::string> ReadIniString(const std::string& section, const std::string& key,
                                         const std::string& file) {
  std::optional<std::vector<Section>> sections = ReadIniFile(file);
  if (!sections) return std::nullopt;
  Section* found = FindSection(*sections, section);
  if (!found) return std::nullopt;
  for (const Key& entry : found->keys) {
    if (!SameName(entry.name, key)) continue;
    if (entry.value.empty()) return std::nullopt;
    if (common::CountCharacters(entry.value) > kMaxValueCharacters)
      throw ConfigurationError("Key value " + key + " in section " + section + " is too long in " +
                               file);
    return entry.value;
  }
  return std::nullopt;
}

std::vector<std::string> ReadIniSections(const std::string& file) {
  std::optional<std::vector<Section>> sections = ReadIniFile(file);
  std::vector<std::string> names;
  if (!sections) return names;
  std::size_t list_characters = 1;  // the list's closing terminator
  for (Section& section : *sections) {
    // An empty name would end the list as the profile reader hands it
    // over, and with it every section after it; it names no system anyway.
    if (section.name.empty()) continue;
    list_characters += common::CountCharacters(section.name) + 1;
    names.push_back(std::move(section.name));
  }
  if (list_characters > kMaxSectionListCharacters ||
      names.size() > static_cast<std::size_t>(kMaxSections))
    throw ConfigurationError("Too many sections in " + file);
  return names;
}

}  // namespace setup
