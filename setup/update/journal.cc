/*
 * Writes and reads the journal's lines. Each record's words are escaped, joined with single
 * blanks, prefixed with the CRC-32 of that joined body, and ended with a newline. ReadJournal
 * checks the header, then takes each whole line in turn: WordsOf verifies its checksum and
 * unescapes its words, and Apply folds the record into a JournalState. Reading stops at the first
 * line that is torn, damaged or makes no sense, and whole_length marks where it stopped. Each
 * journal_records function must write its kind's words in the count and order that Apply accepts
 * for that kind.
 */
#include "update/journal.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <map>

namespace setup {
namespace {

// Compared whole with the first line; ReadJournal throws for a journal that starts with any other
// line instead of reading it.
constexpr std::string_view kHeader = "setup-journal 1";

// Builds the table for the reflected CRC-32: entry n is n shifted right eight times, xoring in
// 0xEDB88320 each time a 1 bit falls off, so Crc32 can handle one byte per step.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Blanks and control characters would split a word or end its line. '%' is escaped so a literal
// one never starts a false escape, and '~' so that a lone "~" only ever means the empty word.
// Bytes 0x80 and above are written as they are.
bool Escaped(unsigned char byte) {
  return byte <= ' ' || byte == 0x7F || byte == '%' || byte == '~';
}

// Appends `word` as a line holds it: bytes that would split or end the line
// as %XX, an empty word as "~".
void AppendWord(std::string_view word, std::string* out) {
  if (word.empty()) {
    *out += '~';
    return;
  }
  // Upper-case digits, the only case HexDigit accepts back; for example a blank (0x20) becomes
  // "%20" and '~' becomes "%7E".
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : word) {
    auto byte = static_cast<unsigned char>(c);
    if (Escaped(byte)) {
      const char escape[] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
      out->append(escape, sizeof escape);
    } else {
      out->push_back(c);
    }
  }
}

// Upper case only, matching AppendWord, so an escape such as "%7e" makes its word unreadable and
// its line counts as damaged.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes AppendWord; it gives nothing when a '%' lacks two hex digits after it.
std::optional<std::string> UnescapeWord(std::string_view word) {
  if (word == "~") return std::string();
  std::string out;
  out.reserve(word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      out += word[i];
      continue;
    }
    // For example, in "a%4" (size 3) at i 1, 3 >= 3 holds, so an escape cut short is rejected
    // instead of read past the end.
    if (i + 2 >= word.size()) return std::nullopt;
    int high = HexDigit(word[i + 1]);
    int low = HexDigit(word[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The words of one line, escaped and joined as they are written, before
// their checksum goes in front. A record of many names is written straight
// into its line, without a list of words first: the scan writes one per
// folder.
class LineBody {
 public:
  // Exactly one blank between words and none before the first, which is what WordsOf splits on.
  LineBody& operator<<(std::string_view word) {
    if (!body_.empty()) body_ += ' ';
    AppendWord(word, &body_);
    return *this;
  }
  void Reserve(std::size_t bytes) { body_.reserve(bytes); }

  // The checksum over the words as written, then the words.
  std::string Line() const {
    // "%08x " takes nine bytes plus the terminator, so 16 is room enough; the checksum covers
    // body_ only, not itself or the newline.
    char crc[16];
    int length = std::snprintf(crc, sizeof crc, "%08x ", static_cast<unsigned>(Crc32(body_)));
    std::string line;
    line.reserve(static_cast<std::size_t>(length) + body_.size() + 1);
    line.append(crc, static_cast<std::size_t>(length));
    line += body_;
    line += '\n';
    return line;
  }

 private:
  std::string body_;
};

// For records with a small, fixed set of words; Writable builds its line word by word instead.
std::string Line(std::initializer_list<std::string_view> words) {
  LineBody body;
  for (std::string_view word : words) body << word;
  return body.Line();
}

std::string Number(unsigned long long value) { return std::to_string(value); }

// Octal with at least four digits: 0444 gives "0444" and 04755 gives "4755". Apply reads it back
// in base 8.
std::string Mode(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

const char* RoleWord(journal_records::CopyRole role) {
  switch (role) {
    case journal_records::CopyRole::kBackup: return "backup";
    case journal_records::CopyRole::kInstall: return "install";
    case journal_records::CopyRole::kRestore: return "restore";
  }
  return "";
}

// The words of a line whose checksum holds; nothing for a damaged line.
std::optional<std::vector<std::string>> WordsOf(std::string_view line) {
  // The checksum must be exactly eight hex digits and a blank. from_chars must use up all eight
  // digits, so a sign or a blank among them fails the end check.
  if (line.size() < 9 || line[8] != ' ') return std::nullopt;
  std::uint32_t crc = 0;
  auto [end, error] = std::from_chars(line.data(), line.data() + 8, crc, 16);
  if (error != std::errc() || end != line.data() + 8) return std::nullopt;
  std::string_view body = line.substr(9);
  // The checksum is over the words as written, before unescaping, so one changed byte anywhere in
  // them fails here.
  if (Crc32(body) != crc) return std::nullopt;
  std::vector<std::string> words;
  // One bad escape in any word rejects the whole line. A line with an empty body yields no words,
  // which Apply rejects.
  while (!body.empty()) {
    std::size_t blank = body.find(' ');
    std::optional<std::string> word = UnescapeWord(body.substr(0, blank));
    if (!word) return std::nullopt;
    words.push_back(std::move(*word));
    body.remove_prefix(blank == std::string_view::npos ? body.size() : blank + 1);
  }
  return words;
}

template <typename Integer>
bool ParseNumber(const std::string& text, Integer* value, int base = 10) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Reads inode, owner and group from the three words starting at `at`; no other field of the
// identity is set here.
bool ParseIdentity(const std::vector<std::string>& words, std::size_t at, FileIdentity* identity) {
  return words.size() >= at + 3 && ParseNumber(words[at], &identity->inode) &&
         ParseNumber(words[at + 1], &identity->owner) &&
         ParseNumber(words[at + 2], &identity->group);
}

// Applies one record to the state; false when it makes no sense, which
// ends the journal as a damaged line would.
bool Apply(const std::vector<std::string>& words, JournalState& state) {
  // Each kind is matched together with its exact word count, so a record with a word too many or
  // too few is rejected as an unknown kind would be.
  if (words.empty()) return false;
  const std::string& kind = words[0];
  // Resolves the number in words[at] to a target already announced; nothing for a missing,
  // non-numeric, negative or not yet announced number.
  auto target = [&](std::size_t at) -> JournaledTarget* {
    int n = -1;
    if (words.size() <= at || !ParseNumber(words[at], &n) || n < 0 ||
        static_cast<std::size_t>(n) >= state.targets.size())
      return nullptr;
    return &state.targets[static_cast<std::size_t>(n)];
  };
  if (kind == "phase" && words.size() == 2) {
    static const std::map<std::string, JournalPhase> kPhases = {
        {"scanning", JournalPhase::kScanning},
        {"copying", JournalPhase::kCopying},
        {"clearing", JournalPhase::kClearing},
        {"rolling-back", JournalPhase::kRollingBack}};
    auto phase = kPhases.find(words[1]);
    if (phase == kPhases.end()) return false;
    state.phase = phase->second;
    return true;
  }
  // The words after the mode are the names, so at least one name is required; the mode is octal as
  // Mode writes it.
  if (kind == "writable" && words.size() >= 4) {
    WritableFiles files{words[1], 0, {words.begin() + 3, words.end()}};
    if (!ParseNumber(words[2], &files.mode, 8)) return false;
    state.made_writable.push_back(std::move(files));
    return true;
  }
  // For example, with two targets announced, n 2 appends a third and n 1 replaces the second,
  // dropping its backup and installs; n 0 or n 3 ends the journal.
  if (kind == "target" && words.size() == 9) {
    int n = -1;
    if (!ParseNumber(words[1], &n)) return false;
    JournaledTarget announced;
    announced.place = {words[2], words[3], words[4], words[5], words[6], words[7], words[8]};
    // A target looked at afresh (on Retry, after its backup failed) keeps
    // its number and takes the place of what was announced before.
    if (static_cast<std::size_t>(n) == state.targets.size()) {
      state.targets.push_back(std::move(announced));
    } else if (n >= 0 && static_cast<std::size_t>(n) + 1 == state.targets.size()) {
      state.targets.back() = std::move(announced);
    } else {
      return false;
    }
    return true;
  }
  if (kind == "temporary" && words.size() == 5) {
    // Only an install sets a flag on its target. Backup and restore temporaries are just listed by
    // route and name, with an identity once temporary-is gives one.
    JournaledTarget* of = target(2);
    if (of == nullptr) return false;
    if (words[1] == "install") {
      of->install_begun = true;
    } else if (words[1] != "backup" && words[1] != "restore") {
      return false;
    }
    state.temporaries.push_back({words[3], words[4], std::nullopt});
    return true;
  }
  if (kind == "temporary-is" && words.size() == 4) {
    FileIdentity identity;
    // Attaches to the most recent temporary record, so it must follow one directly in meaning;
    // with none before it the record makes no sense.
    if (state.temporaries.empty() || !ParseIdentity(words, 1, &identity)) return false;
    state.temporaries.back().identity = identity;
    return true;
  }
  // Journals of the earlier version in the installation folder, read only
  // to be described, lack the backup's own mode and size.
  if (kind == "backup-made" && (words.size() == 8 || words.size() == 10)) {
    JournaledTarget* of = target(1);
    Backup backup;
    if (of == nullptr || !ParseIdentity(words, 2, &backup.copy) ||
        !ParseNumber(words[5], &backup.original.mode, 8) ||
        !ParseNumber(words[6], &backup.original.owner) ||
        !ParseNumber(words[7], &backup.original.group))
      return false;
    // Only the ten-word form carries the backup's own shape; the eight-word form leaves
    // backup_shape empty even if an earlier record set it.
    std::optional<BackupShape> shape;
    if (words.size() == 10) {
      shape.emplace();
      if (!ParseNumber(words[8], &shape->mode, 8) || !ParseNumber(words[9], &shape->size))
        return false;
    }
    // Replaces any earlier backup of this target, so a copy made after a refused link takes the
    // linked one's place.
    of->backup = backup;
    of->backup_shape = shape;
    return true;
  }
  if (kind == "backup-linked" && words.size() == 7) {
    JournaledTarget* of = target(1);
    Backup backup;
    BackupShape shape;
    if (of == nullptr || !ParseIdentity(words, 2, &backup.copy) ||
        !ParseNumber(words[5], &shape.mode, 8) || !ParseNumber(words[6], &shape.size))
      return false;
    // A linked backup is the original under a second name, so its owner and group come from its
    // own identity and its mode from the shape.
    backup.original = {shape.mode, backup.copy.owner, backup.copy.group};
    backup.linked = true;
    of->backup = backup;
    of->backup_shape = shape;
    return true;
  }
  if (kind == "installed-as" && words.size() == 5) {
    JournaledTarget* of = target(1);
    FileIdentity identity;
    if (of == nullptr || !ParseIdentity(words, 2, &identity)) return false;
    of->installed_as.push_back(identity);
    return true;
  }
  // created-removing only checks that its target was announced; it changes nothing in the state.
  if ((kind == "backup-deleting" || kind == "created-removing") && words.size() == 2) {
    JournaledTarget* of = target(1);
    if (of == nullptr) return false;
    if (kind == "backup-deleting") of->backup_deleting = true;
    return true;
  }
  return false;
}

}  // namespace

// Starts from all ones and inverts the result; for example, Crc32("123456789") is 0xCBF43926.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Phase and target records alone do not count, because they are written before anything changes.
// Any writable group or temporary (even one not yet created) does, as does a target with a backup,
// a begun install or an installed file.
bool JournalState::MayHaveChanged() const {
  if (!made_writable.empty() || !temporaries.empty()) return true;
  for (const JournaledTarget& target : targets) {
    if (target.backup || target.install_begun || !target.installed_as.empty()) return true;
  }
  return false;
}

JournalState ReadJournal(std::string_view text) {
  JournalState state;
  std::size_t first_end = text.find('\n');
  // With no newline at all the header itself was torn, so no record followed and nothing changed;
  // whole_length stays 0.
  if (first_end == std::string_view::npos) return state;
  if (text.substr(0, first_end) != kHeader) {
    throw UnreadableJournal("it was not written by this version of setup");
  }
  std::size_t at = first_end + 1;
  // Starts just past the header, at 16 for "setup-journal 1\n", and moves only past lines that
  // were applied.
  state.whole_length = at;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without its newline is a torn record and is left out.
    if (end == std::string_view::npos) break;
    std::optional<std::vector<std::string>> words = WordsOf(text.substr(at, end - at));
    // The first damaged or senseless line ends reading; every line after it is ignored, whole or
    // not.
    if (!words || !Apply(*words, state)) break;
    at = end + 1;
    state.whole_length = at;
  }
  return state;
}

namespace journal_records {

std::string Header() { return std::string(kHeader) + "\n"; }

std::string Phase(JournalPhase phase) {
  switch (phase) {
    case JournalPhase::kScanning: return Line({"phase", "scanning"});
    case JournalPhase::kCopying: return Line({"phase", "copying"});
    case JournalPhase::kClearing: return Line({"phase", "clearing"});
    case JournalPhase::kRollingBack: return Line({"phase", "rolling-back"});
  }
  return "";
}

std::string Writable(const WritableFiles& files) {
  LineBody body;
  // The extra 16 covers "writable", the mode and their blanks; escaping can still grow the body
  // beyond this estimate.
  std::size_t bytes = files.folder.size() + 16;
  for (const std::string& name : files.names) bytes += name.size() + 1;
  body.Reserve(bytes);
  body << "writable" << files.folder << Mode(files.mode);
  for (const std::string& name : files.names) body << name;
  return body.Line();
}

// Nine words, in the order Apply reads a target record.
std::string Target(int n, const TargetPlace& place) {
  return Line({"target", Number(n), place.system, place.file, place.shown_folder, place.route,
               place.name, place.backup_route, place.backup_name});
}

std::string Temporary(CopyRole role, int n, const std::string& route, const std::string& name) {
  return Line({"temporary", RoleWord(role), Number(n), route, name});
}

std::string TemporaryIs(const FileIdentity& identity) {
  return Line({"temporary-is", Number(identity.inode), Number(identity.owner),
               Number(identity.group)});
}

// Ten words; Apply also reads the eight-word form, which lacks the backup's own mode and size.
std::string BackupMade(int n, const Backup& backup, const BackupShape& shape) {
  return Line({"backup-made", Number(n), Number(backup.copy.inode), Number(backup.copy.owner),
               Number(backup.copy.group), Mode(backup.original.mode), Number(backup.original.owner),
               Number(backup.original.group), Mode(shape.mode), Number(shape.size)});
}

// Only the original's identity, mode and size are written; Apply derives the backup's ownership
// from them.
std::string BackupLinked(int n, const FileFacts& original) {
  return Line({"backup-linked", Number(n), Number(original.identity.inode),
               Number(original.identity.owner), Number(original.identity.group),
               Mode(original.mode), Number(original.size)});
}

std::string InstalledAs(int n, const FileIdentity& identity) {
  return Line({"installed-as", Number(n), Number(identity.inode), Number(identity.owner),
               Number(identity.group)});
}

std::string BackupDeleting(int n) { return Line({"backup-deleting", Number(n)}); }

std::string CreatedRemoving(int n) { return Line({"created-removing", Number(n)}); }

}  // namespace journal_records
}  // namespace setup
