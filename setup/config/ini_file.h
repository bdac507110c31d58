// Reading initialisation files (corvale.ini and the update list) the way the
// Windows profile reader reads them, with the limits the installer has always
// lived with: a value of at most 126 characters and a section list of at most
// 2047 characters. Where the old reader cut a longer value or list short
// (and so named another file or dropped systems), these readers refuse it
// with the configuration error that says so.
//
// The format: "[section]" lines and "key=value" lines; names match without
// regard to ASCII case; blanks (space, tab) around names and values are
// dropped; a value in a matching pair of '"' or '\'' loses them; a line whose
// first non-blank character is ';' is a comment (there are no inline
// comments); lines without '=' and keys before the first section are
// ignored; a UTF-8 byte-order mark is dropped; "\r\n" and "\n" both end a
// line; the first occurrence of a section and of a key wins, and a repeated
// section is listed once. Each line is UTF-8 when valid, else Windows-1252.
#ifndef SETUP_CONFIG_INI_FILE_H_
#define SETUP_CONFIG_INI_FILE_H_

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace setup {

inline constexpr int kMaxValueCharacters = 126;
// The section list as the profile reader hands it over: every name followed
// by a terminator, and one more terminator after the last.
inline constexpr int kMaxSectionListCharacters = 2047;
inline constexpr int kMaxSections = 101;

// The file as the readers below see it: its sections and their keys.
struct IniSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;  // name, value
};

// An initialisation file read once, whole, so that asking for many keys does
// not read it again for each.
class IniFile {
 public:
  // Reads `file` when it is a readable regular file (a FIFO or a device is
  // never waited on); nothing otherwise. Throws IniFileTooLarge when it
  // holds more than `max_bytes`.
  static std::optional<IniFile> Read(const std::string& file, std::size_t max_bytes);

  // As ReadIniString below.
  std::optional<std::string> String(const std::string& section, const std::string& key) const;
  // The names of the sections in file order; empty when there are none.
  // Throws ConfigurationError "Too many sections in P" when the list is
  // longer than 2047 characters or has more than 101 names.
  std::vector<std::string> Sections() const;

 private:
  IniFile(std::string file, std::vector<IniSection> sections)
      : file_(std::move(file)), sections_(std::move(sections)) {}

  std::string file_;
  std::vector<IniSection> sections_;
};

class IniFileTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of `key` in `section` of `file`; nothing when the file, the
// section or the key is missing or the value is empty (the installer treats
// them alike). Throws ConfigurationError "Key value K in section S is too
// long in P" for a value over 126 characters.
std::optional<std::string> ReadIniString(const std::string& section, const std::string& key,
                                         const std::string& file);

}  // namespace setup

#endif  // SETUP_CONFIG_INI_FILE_H_
