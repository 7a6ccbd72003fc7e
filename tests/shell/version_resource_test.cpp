// The Windows version resources of the programs the kit's rehearsal folder
// ships, as Explorer and installers read them: the plug-in built for the
// harness, and the harness itself. Product name, the project version, and a
// description that says what the file is for.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_routines.h"
#include "simulation/loaded_module.h"

namespace quillmark {
namespace {

struct ShippedFile {
  const char* id;  // the test's name
  const wchar_t* name;
  DWORD fileType;
  std::wstring description;
};

// The tests run on the simulated host, so the plug-in beside them is built for
// its entry points: the harness's plug-in, and its description says so.
std::vector<ShippedFile> shippedFiles() {
  wchar_t plugin[192];
  std::swprintf(plugin, sizeof plugin / sizeof plugin[0],
                L"Quillmark event script plug-in for quillmark-host, the rehearsal harness "
                L"(release-string routine 0x%08X, set-string routine 0x%08X)",
                static_cast<unsigned>(kReleaseStringEntry), static_cast<unsigned>(kSetStringEntry));
  return {
      {"Plugin", L"Quillmark.dll", VFT_DLL, plugin},
      {"Harness", L"quillmark-host.exe", VFT_APP,
       L"Quillmark rehearsal harness: rehearses event scripts with the Quillmark plug-in"},
  };
}

class VersionResourceTest : public testing::TestWithParam<ShippedFile> {
 protected:
  void SetUp() override {
    const std::string plugin = simulation::pluginPathBesideExecutable();
    const std::filesystem::path folder =
        std::filesystem::path(std::u8string(plugin.begin(), plugin.end())).parent_path();
    const std::wstring path = (folder / GetParam().name).wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << plugin << ": the file beside it has no version resource";
    info.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  }

  std::wstring value(const wchar_t* name) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), key.c_str(), &text, &length) || length == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(text));
  }

  std::vector<char> info;
};

TEST_P(VersionResourceTest, NamesTheProductTheFileAndTheProjectVersion) {
  EXPECT_EQ(value(L"ProductName"), L"Quillmark");
  EXPECT_EQ(value(L"FileVersion"), L"" QUILLMARK_VERSION);
  EXPECT_EQ(value(L"ProductVersion"), L"" QUILLMARK_VERSION);
  EXPECT_EQ(value(L"OriginalFilename"), GetParam().name);
}

TEST_P(VersionResourceTest, TheDescriptionSaysWhatTheFileIsFor) {
  EXPECT_EQ(value(L"FileDescription"), GetParam().description);
}

TEST_P(VersionResourceTest, TheFixedPartHasTheSameVersionAndTheFileType) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD major = QUILLMARK_VERSION_MAJOR, minor = QUILLMARK_VERSION_MINOR,
              patch = QUILLMARK_VERSION_PATCH;
  EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, GetParam().fileType);
}

INSTANTIATE_TEST_SUITE_P(ShippedFiles, VersionResourceTest, testing::ValuesIn(shippedFiles()),
                         [](const testing::TestParamInfo<ShippedFile>& shipped) {
                           return std::string(shipped.param.id);
                         });

}  // namespace
}  // namespace quillmark
