/*
 * Tests the parsing of a manifest, its errors and their exact wording, file digests, and
 * ReadManifest, all against small files in a temporary folder. It then runs
 * CheckPackageAgainstManifest on a fixture package of two files whose manifest matches them, and
 * each later test alters one file or the update list.
 */
#include "config/manifest.h"

#include <functional>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;

// The published digests of "abc" and of nothing.
constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Returns the message of the ConfigurationError that read throws, or an empty string when it
// throws none; other exceptions pass through.
std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const ConfigurationError& error) {
    return error.what();
  }
  return "";
}

TEST(ManifestTest, ReadsThePackageAndEachFilesSizeAndDigest) {
  // The input mixes a CRLF line, a blank line, a comment, an upper-case digest with "*", a name
  // with a blank in it, and a last line without "\n".
  Manifest manifest =
      ParseManifest(std::string("# package update 3.1\n"
                                "# made on the build server\n"
                                "# size 3 Rep.dll\n") +
                        kAbc + "  Rep.dll\r\n\n" + "# size 0 Empty File.txt\n" +
                        "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"
                        " *Empty File.txt",
                    "/pkg/setup.sums");
  EXPECT_EQ(manifest.package_name, "update");
  EXPECT_EQ(manifest.package_version, "3.1");
  ASSERT_EQ(manifest.files.size(), 2u);
  EXPECT_EQ(manifest.files.at("Rep.dll").size, 3u);
  EXPECT_EQ(manifest.files.at("Rep.dll").sha256, kAbc);
  EXPECT_EQ(manifest.files.at("Empty File.txt").size, 0u);
  EXPECT_EQ(manifest.files.at("Empty File.txt").sha256, kEmpty);
}

TEST(ManifestTest, RefusesWhatItCannotReadNamingLineOrFile) {
  const std::string digest = std::string(kAbc) + "  A.dll\n";
  struct Case {
    std::string text;
    std::string error;
  };
  // In order, the cases are: a line that is not a digest, a non-hex digit, one blank after the
  // digits, a size in words, a 20-digit size, a package without a version and a second package
  // line. Then come a digest with no size, a size with no digest, and a digest or a size given
  // twice.
  const Case cases[] = {
      {"# size 3 A.dll\nnot a digest line\n", "Line 2 of /p/setup.sums cannot be read"},
      {"# size 3 A.dll\n" + std::string(kAbc).substr(1) + "x  A.dll\n",
       "Line 2 of /p/setup.sums cannot be read"},
      {"# size 3 A.dll\n" + std::string(kAbc) + " A.dll\n",
       "Line 2 of /p/setup.sums cannot be read"},
      {"# size three A.dll\n" + digest, "Line 1 of /p/setup.sums cannot be read"},
      {"# size 99999999999999999999 A.dll\n" + digest, "Line 1 of /p/setup.sums cannot be read"},
      {"# package update\n", "Line 1 of /p/setup.sums cannot be read"},
      {"# package a 1\n# package b 2\n", "Line 2 of /p/setup.sums cannot be read"},
      {digest, "/p/setup.sums gives no size for A.dll"},
      {"# size 3 A.dll\n", "/p/setup.sums gives no SHA-256 digest for A.dll"},
      {"# size 3 A.dll\n" + digest + digest, "/p/setup.sums lists A.dll twice"},
      {"# size 3 A.dll\n# size 3 A.dll\n" + digest, "/p/setup.sums lists A.dll twice"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { ParseManifest(c.text, "/p/setup.sums"); }), c.error) << c.text;
}

TEST(ManifestTest, TheDigestOfAFileIsItsSha256AndSize) {
  TempDir dir;
  WriteFile(dir / "abc", "abc");
  ManifestFile abc = DigestOfFile(dir / "abc");
  EXPECT_EQ(abc.sha256, kAbc);
  EXPECT_EQ(abc.size, 3u);
  // Larger than one read, so that every chunk counts.
  std::string big(3 * 1024 * 1024 + 5, 'x');
  WriteFile(dir / "big", big);
  WriteFile(dir / "big2", big.substr(0, big.size() - 1) + "y");
  EXPECT_EQ(DigestOfFile(dir / "big").size, big.size());
  EXPECT_NE(DigestOfFile(dir / "big").sha256, DigestOfFile(dir / "big2").sha256);
  // A folder is refused before any read.
  EXPECT_EQ(ErrorOf([&] { DigestOfFile(dir.path()); }),
            "The package file " + dir.path().string() + " is not a regular file");
}

TEST(ManifestTest, NoManifestIsNothingAndAFolderInItsPlaceIsRefused) {
  TempDir dir;
  EXPECT_FALSE(ReadManifest(dir / "setup.sums"));
  std::filesystem::create_directory(dir / "setup.sums");
  EXPECT_EQ(ErrorOf([&] { ReadManifest(dir / "setup.sums"); }),
            "The manifest " + dir / "setup.sums" + " is not a regular file");
  // The manifest path is the installer's name, without its extension and with .sums added, in the
  // installer's folder.
  EXPECT_EQ(ManifestPath("/media/update/setup"), "/media/update/setup.sums");
}

// A package of two files whose manifest describes them as they were made.
class PackageCheckTest : public testing::Test {
 protected:
  PackageCheckTest() {
    config_.ep_folder = dir_ / "ep";
    config_.installer_folder = dir_ / "pkg";
    // The third entry names A.dll again in another folder, so A.dll is checked once; both files
    // are written to pkg as the manifest describes them.
    config_.entries = {
        {"Main", "Bin/", "A.dll"}, {"Help", "Help/", "Guide.hlp"}, {"Again", "Old/", "A.dll"}};
    WriteFile(dir_ / "pkg/A.dll", "abc");
    WriteFile(dir_ / "pkg/Guide.hlp", "");
    manifest_ = ParseManifest(std::string("# size 3 A.dll\n") + kAbc + "  A.dll\n" +
                                  "# size 0 Guide.hlp\n" + kEmpty + "  Guide.hlp\n",
                              "/pkg/setup.sums");
  }
  std::string Check() {
    return ErrorOf([&] { CheckPackageAgainstManifest(config_, manifest_, "/pkg/setup.sums"); });
  }
  std::string Package(const std::string& name) const { return dir_ / ("pkg/" + name); }

  TempDir dir_;
  Configuration config_;
  Manifest manifest_;
};

TEST_F(PackageCheckTest, APackageAsMadePasses) { EXPECT_EQ(Check(), ""); }

TEST_F(PackageCheckTest, ATruncatedFileIsRefusedByName) {
  WriteFile(Package("A.dll"), "ab");
  EXPECT_EQ(Check(), "The package file " + Package("A.dll") +
                         " has 2 bytes, not the 3 that /pkg/setup.sums gives: it is damaged or "
                         "not the package's");
}

TEST_F(PackageCheckTest, AFileOfTheRightSizeWithOtherBytesIsRefusedByName) {
  WriteFile(Package("A.dll"), "abd");
  EXPECT_EQ(Check(), "The package file " + Package("A.dll") +
                         " does not have the SHA-256 digest that /pkg/setup.sums gives: it is "
                         "damaged or not the package's");
}

TEST_F(PackageCheckTest, AFileTheManifestDoesNotListIsRefused) {
  config_.entries.push_back({"Main", "Bin/", "Extra.dll"});
  WriteFile(Package("Extra.dll"), "x");
  EXPECT_EQ(Check(),
            "The package file " + Package("Extra.dll") + " is not listed in /pkg/setup.sums");
}

// Dropping the repeated A.dll entry still passes, since the first entry names that file; dropping
// the Help entry leaves Guide.hlp listed but unnamed.
TEST_F(PackageCheckTest, AnUpdateListCutShortIsRefused) {
  config_.entries.pop_back();
  EXPECT_EQ(Check(), "");
  config_.entries.erase(config_.entries.begin() + 1);
  EXPECT_EQ(Check(),
            "/pkg/setup.sums lists Guide.hlp, which the update list does not name: the list is "
            "not the package's");
}

}  // namespace
}  // namespace setup
