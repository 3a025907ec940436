// The version resource and the manifest of the Windows executables, read
// back the way Explorer's file properties and the Windows loader read them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Executable {
  const wchar_t* path;
  const wchar_t* name;
};

// Built by CMake from the targets; "Z:" is the drive that maps the host's /.
const Executable kExecutables[] = {
    {L"Z:" HF_HOSTFINGERPRINT_EXE, L"hostfingerprint"},
    {L"Z:" HF_INSPECT_EXE, L"fingerprint-inspect"},
};

std::wstring Widen(std::string_view ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// The whole version resource, empty when the file has none.
std::vector<unsigned char> ReadVersionInfo(const wchar_t* path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::vector<unsigned char> info(size);
  if (size == 0 || GetFileVersionInfoW(path, 0, size, info.data()) == 0) {
    info.clear();
  }
  return info;
}

// A string of the first language the resource lists, as Explorer shows it.
std::wstring StringValue(const std::vector<unsigned char>& info, const wchar_t* name) {
  void* translations = nullptr;
  UINT length = 0;
  if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &translations, &length) == 0 ||
      length < 2 * sizeof(WORD)) {
    return L"(no translation table)";
  }
  const WORD* language = static_cast<const WORD*>(translations);
  wchar_t block[64];
  std::swprintf(block, std::size(block), L"\\StringFileInfo\\%04x%04x\\%ls", language[0],
                language[1], name);
  void* value = nullptr;
  if (VerQueryValueW(info.data(), block, &value, &length) == 0 || length == 0) {
    return L"(absent)";
  }
  // The length may or may not count the terminating null.
  const std::wstring_view text(static_cast<const wchar_t*>(value), length);
  return std::wstring(text.substr(0, text.find(L'\0')));
}

// The manifest the loader applies: resource 1 of type RT_MANIFEST (24).
std::string ReadManifest(const wchar_t* path) {
  struct Module {
    HMODULE handle;
    ~Module() {
      if (handle != nullptr) {
        FreeLibrary(handle);
      }
    }
  } module{
      LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)};
  if (module.handle == nullptr) {
    return {};
  }
  HRSRC resource = FindResourceW(module.handle, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  HGLOBAL loaded = resource == nullptr ? nullptr : LoadResource(module.handle, resource);
  const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
  if (data == nullptr) {
    return {};
  }
  return std::string(static_cast<const char*>(data), SizeofResource(module.handle, resource));
}

TEST(VersionResource, NamesTheProgramTheVendorAndTheProjectVersion) {
  const std::wstring version = Widen(HF_VERSION);
  for (const Executable& executable : kExecutables) {
    SCOPED_TRACE(executable.path);
    const std::vector<unsigned char> info = ReadVersionInfo(executable.path);
    ASSERT_FALSE(info.empty()) << "no version resource";

    void* value = nullptr;
    UINT length = 0;
    ASSERT_NE(VerQueryValueW(info.data(), L"\\", &value, &length), 0);
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD{(HF_VERSION_MAJOR << 16) | HF_VERSION_MINOR});
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{HF_VERSION_PATCH << 16});
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

    const std::wstring name = executable.name;
    EXPECT_EQ(StringValue(info, L"CompanyName"), Widen(HF_VENDOR_NAME));
    EXPECT_EQ(StringValue(info, L"ProductName"), name);
    EXPECT_EQ(StringValue(info, L"OriginalFilename"), name + L".exe");
    EXPECT_EQ(StringValue(info, L"FileVersion"), version);
    EXPECT_EQ(StringValue(info, L"ProductVersion"), version);
    EXPECT_FALSE(StringValue(info, L"FileDescription").starts_with(L"("));
  }
}

TEST(Manifest, RunsAsInvokerAndNamesWindows7To11) {
  // The supportedOS identifiers Microsoft assigned; Windows 11 uses the one
  // of Windows 10.
  constexpr std::string_view kRequired[] = {
      R"(level="asInvoker")",
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
  };
  for (const Executable& executable : kExecutables) {
    SCOPED_TRACE(executable.path);
    const std::string manifest = ReadManifest(executable.path);
    ASSERT_FALSE(manifest.empty()) << "no manifest resource";
    for (std::string_view required : kRequired) {
      EXPECT_NE(manifest.find(required), std::string::npos) << required;
    }
  }
}

}  // namespace
