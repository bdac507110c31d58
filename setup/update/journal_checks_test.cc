#include "update/journal_checks.h"

#include <string>

#include <gtest/gtest.h>

namespace setup {
namespace {

// A route that climbs or starts anywhere but the installation would let a
// journal chmod, delete or write outside it.
TEST(JournalChecksTest, OnlyPlainRoutesBelowTheInstallation) {
  const struct {
    std::string route;
    bool plain;
  } kCases[] = {
      {"", true},           {"Bin", true},         {"Bin/Old", true},   {"..x/y..", true},
      {"..", false},        {"../outside", false}, {"Bin/../..", false}, {"/etc", false},
      {"Bin/", false},      {"Bin//Old", false},   {"./Bin", false},    {"Bin/.", false},
      {std::string("Bin\0x", 5), false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsPlainRoute(c.route), c.plain) << c.route;
}

TEST(JournalChecksTest, OnlyTheNamesCopiesGiveTheirTemporaries) {
  const struct {
    std::string name;
    bool temporary;
  } kCases[] = {
      {".Rep.dll.setup-a1b2c3d4", true},
      {".x.setup-00000000", true},
      {"Rep.dll", false},
      {".Rep.dll", false},
      {"Rep.dll.setup-a1b2c3d4", false},     // no leading dot
      {"..setup-a1b2c3d4", false},           // no name before the mark... just a dot
      {".Rep.dll.setup-A1B2C3D4", false},    // upper case is not made
      {".Rep.dll.setup-a1b2c3d", false},     // one short
      {".Rep.dll.setup-a1b2c3d45", false},   // one long
      {".Rep.dll.setup-a1b2/3d4", false},
      {"../.x.setup-a1b2c3d4", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsTemporaryName(c.name), c.temporary) << c.name;
}

}  // namespace
}  // namespace setup
