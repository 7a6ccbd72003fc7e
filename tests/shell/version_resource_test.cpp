// The Windows version resource of the built DLL, as Explorer and installers
// read it: product name, the project version, and the host entry points in
// the description.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host_routines.h"
#include "simulation/loaded_module.h"

namespace quillmark {
namespace {

class VersionResourceTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = simulation::pluginPathBesideExecutable();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << path << " has no version resource";
    info.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  }

  std::string value(const char* name) {
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), key.c_str(), &text, &length) || length == 0) return {};
    return std::string(static_cast<const char*>(text));
  }

  std::vector<char> info;
};

TEST_F(VersionResourceTest, NamesTheProductAndCarriesTheProjectVersion) {
  EXPECT_EQ(value("ProductName"), "Quillmark");
  EXPECT_EQ(value("FileVersion"), QUILLMARK_VERSION);
  EXPECT_EQ(value("ProductVersion"), QUILLMARK_VERSION);
  EXPECT_EQ(value("OriginalFilename"), "Quillmark.dll");
}

// What the DLL was built for, readable in the file's properties: the entry points
// the code calls, in the canonical form the build printed.
TEST_F(VersionResourceTest, TheDescriptionNamesTheHostEntryPointsTheCodeCalls) {
  char expected[128];
  std::snprintf(expected, sizeof expected,
                "Quillmark event script plug-in for release-string routine 0x%08X, "
                "set-string routine 0x%08X",
                static_cast<unsigned>(kReleaseStringEntry), static_cast<unsigned>(kSetStringEntry));
  EXPECT_EQ(value("FileDescription"), expected);
}

TEST_F(VersionResourceTest, TheFixedPartHasTheSameVersionAndMarksADll) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD major = QUILLMARK_VERSION_MAJOR, minor = QUILLMARK_VERSION_MINOR,
              patch = QUILLMARK_VERSION_PATCH;
  EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
}  // namespace quillmark
