/*
 * Tests the number-to-text helpers on boundary values and printf-style formats. It also tests
 * WriteSizeMap, which writes a SizeMap as one right-aligned size and name per line, largest first,
 * into a file in a fresh temporary directory.
 */
#include "nq/utils/numconv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "nq/utils/sizemap.h"

namespace {

TEST(NumberConversions, KnownTexts) {
  // INT_MIN has no positive counterpart, so this catches a conversion that negates before
  // formatting.
  EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
  EXPECT_EQ(IntToString(INT_MAX), "2147483647");
  EXPECT_EQ(IntToString(0), "0");
  EXPECT_EQ(UIntToString(UINT_MAX), "4294967295");
  EXPECT_EQ(FloatToString(1.5f, "%.2f"), "1.50");
  EXPECT_EQ(FloatToString(-0.25f, "%g"), "-0.25");
  EXPECT_EQ(FloatToString(3.0f, "x=%5.1f!"), "x=  3.0!");
}

TEST(NumberConversions, FloatTextIsCutAtThirtyCharacters) {
  // The full text of the float nearest 1e30 is 38 characters long, and the helper keeps only the
  // first 30.
  std::string s = FloatToString(1e30f, "%f");  // 38 characters in full
  EXPECT_EQ(s.size(), 30u);
  EXPECT_EQ(s, std::string("1000000015047466219876688855040.000000").substr(0, 30));
}

class SizeMapFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/nq_sizemap_XXXXXX";
    // mkdtemp fills in the X characters in place, so the array must be writable; each test gets
    // its own directory.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the report is deleted first.
    std::remove((dir_ + "/report.txt").c_str());
    rmdir(dir_.c_str());
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(SizeMapFile, LargestFirst) {
  SizeMap sizes;
  sizes.emplace(100, "engine.octree");
  sizes.emplace(7, "engine.params");
  sizes.emplace(12345678901ull, "engine");
  std::string path = dir_ + "/report.txt";
  EXPECT_EQ(WriteSizeMap(sizes, path.c_str()), 0);
  // Sizes are padded to ten columns; 12345678901 has eleven digits and is printed whole and
  // unpadded rather than cut.
  EXPECT_EQ(Read(path),
            "12345678901 engine\n"
            "       100 engine.octree\n"
            "         7 engine.params\n");
}

TEST_F(SizeMapFile, EmptyMapMakesEmptyFile) {
  std::string path = dir_ + "/report.txt";
  EXPECT_EQ(WriteSizeMap(SizeMap(), path.c_str()), 0);
  EXPECT_EQ(Read(path), "");
}

TEST_F(SizeMapFile, UncreatableFileFailsWithLogLine) {
  SizeMap sizes;
  sizes.emplace(1, "a");
  // The missing subdirectory makes the file impossible to create, so WriteSizeMap returns -1 and
  // prints a line containing "cannot create" to stdout; a null path also gives -1.
  std::string path = dir_ + "/missing/report.txt";
  testing::internal::CaptureStdout();
  EXPECT_EQ(WriteSizeMap(sizes, path.c_str()), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("cannot create"), std::string::npos);
  EXPECT_EQ(WriteSizeMap(sizes, nullptr), -1);
}

}  // namespace
