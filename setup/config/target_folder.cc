#include <cstdlib>
#include <string>

#include "config/configuration.h"

namespace setup {

std::string ResolveTargetFolder(const std::string& ep_folder, const std::string& folder) {
  if (folder.empty() || folder[0] != '%') return ep_folder + "/" + folder;
  std::string::size_type close = folder.find('%', 1);
  if (close == std::string::npos)
    throw ConfigurationError("The folder " + folder + " has no closing %");
  std::string name = folder.substr(1, close - 1);
  const char* value = std::getenv(name.c_str());
  std::string result = (value ? value : "") + folder.substr(close + 1);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

}  // namespace setup
