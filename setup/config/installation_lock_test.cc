#include "config/installation_lock.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

TEST(FlockHolderInTest, TheHolderOfThatFileAndNoWaiterNorOtherLock) {
  constexpr char kLocks[] =
      "1: POSIX  ADVISORY  WRITE 300 fe:00:77 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 400 fe:01:77 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 4711 fe:00:77 0 EOF\n"
      "3: -> FLOCK  ADVISORY  WRITE 4712 fe:00:77 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 500 08:11:123 0 EOF\n"
      "5: FLOCK  garbled\n";
  struct Case {
    unsigned major, minor;
    unsigned long long inode;
    std::optional<long> holder;
  };
  const Case cases[] = {
      {0xfe, 0, 77, 4711},  // the POSIX lock before it is not a flock
      {0xfe, 1, 77, 400},   // same inode, another file system
      {8, 0x11, 123, 500},  // the numbers are hexadecimal
      {0xfe, 0, 78, std::nullopt}, {11, 11, 123, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlockHolderIn(kLocks, c.major, c.minor, c.inode), c.holder)
        << c.major << ":" << c.minor << ":" << c.inode;
  }
  EXPECT_EQ(FlockHolderIn("", 0xfe, 0, 77), std::nullopt);
  // Only a waiter: nobody the message could name.
  EXPECT_EQ(FlockHolderIn("3: -> FLOCK  ADVISORY  WRITE 4712 fe:00:77 0 EOF\n", 0xfe, 0, 77),
            std::nullopt);
}

}  // namespace
}  // namespace setup
