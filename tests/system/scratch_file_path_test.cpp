// The name under which the Windows build creates "tmp.txt", as a string: Wine does not hold paths
// to 260 characters, so only here does a missing or wrong prefix show.
#include <gtest/gtest.h>

#include <string>

#include "system/scratch_file.hpp"

namespace varnholt::system {
namespace {

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(ScratchFilePath, EveryDirectoryFormGetsTheLongPathPrefix) {
  const std::wstring long_dir = L"C:\\" + std::wstring(300, L'd');
  const std::wstring unicode = L"C:\\Users\\\u00e9l\u00e8ve\\\u6570\u636e";
  const struct Case {
    std::wstring directory, path;
  } cases[] = {
      {L"C:\\work\\run", L"\\\\?\\C:\\work\\run\\tmp.txt"},
      {L"C:\\", L"\\\\?\\C:\\tmp.txt"},
      {long_dir, L"\\\\?\\" + long_dir + L"\\tmp.txt"},
      {unicode, L"\\\\?\\" + unicode + L"\\tmp.txt"},
      {L"\\\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\dir\\tmp.txt"},
      {L"\\\\server\\share\\", L"\\\\?\\UNC\\server\\share\\tmp.txt"},
      {L"\\\\?\\C:\\already", L"\\\\?\\C:\\already\\tmp.txt"},
      {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share\\tmp.txt"},
      {L"", L"tmp.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(narrow(scratch_file_path(c.directory)), narrow(c.path)) << narrow(c.directory);
}

}  // namespace
}  // namespace varnholt::system
