/*
 * Reads how a section's target folder is written and turns it into a path. A leading '%' starts an
 * environment variable name ended by the next '%'. Anything else lies below the installation
 * folder. FolderBelowEp separately reduces such a folder to plain names and refuses any that
 * climbs above its top.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"

namespace setup {

FolderSpelling ReadFolderSpelling(const std::string& folder) {
  // For example, "Bin/" is below the installation folder, "%V" has no closing '%', and "%V%/x"
  // gives variable "V" and rest "/x".
  if (folder.empty() || folder[0] != '%') return {FolderSpelling::Form::kBelowEp, "", ""};
  std::string::size_type close = folder.find('%', 1);
  if (close == std::string::npos) return {FolderSpelling::Form::kUnclosedVariable, "", ""};
  return {FolderSpelling::Form::kVariable, folder.substr(1, close - 1), folder.substr(close + 1)};
}

std::optional<std::string> FolderBelowEp(const std::string& folder) {
  if (folder.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> names;
  std::string::size_type start = 0;
  while (start <= folder.size()) {
    std::string::size_type slash = std::min(folder.find('/', start), folder.size());
    std::string name = folder.substr(start, slash - start);
    start = slash + 1;
    // "a/../b" gives "b", "a/./b//" gives "a/b", and "../a" gives nullopt. An empty spelling, or
    // one of only "." names, gives "" and not nullopt.
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      names.push_back(std::move(name));
    } else if (names.empty()) {
      return std::nullopt;
    } else {
      names.pop_back();
    }
  }
  std::string below;
  for (const std::string& name : names) below += (below.empty() ? "" : "/") + name;
  return below;
}

std::string ResolveTargetFolder(const std::string& ep_folder, const std::string& folder) {
  FolderSpelling spelling = ReadFolderSpelling(folder);
  switch (spelling.form) {
    // The folder is appended as written, without normalising. So "/e" and "Bin/./" give
    // "/e/Bin/./".
    case FolderSpelling::Form::kBelowEp: return ep_folder + "/" + folder;
    case FolderSpelling::Form::kUnclosedVariable:
      throw ConfigurationError("The folder " + folder + " has no closing %");
    case FolderSpelling::Form::kVariable: break;
  }
  // An unset variable reads as empty, so "%V%/x" with V unset gives "/x/". A closing '/' is added
  // when missing, so an empty result becomes "/".
  const char* value = std::getenv(spelling.variable.c_str());
  std::string result = (value ? value : "") + spelling.rest;
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

}  // namespace setup
