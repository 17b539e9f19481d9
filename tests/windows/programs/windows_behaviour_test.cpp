// What the libraries do on Windows where Linux differs, through the stand-in host: "tmp.txt" in a
// working directory whose name is long and not ASCII, an entry of that name that exists already,
// and the processors the fast kernel counts.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "compute/system_resources.hpp"
#include "tests/gateway/host_call.hpp"

namespace varnholt::testing {
namespace {

// A new folder (and its parents) under the temporary folder, by its \\?\ name.
std::wstring fresh_folder(const std::wstring& below) {
  static int made = 0;
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  std::wstring path = L"\\\\?\\" + std::wstring(temp, n) + L"varnholt-" +
                      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
  CreateDirectoryW(path.c_str(), nullptr);
  for (std::size_t at = 0; at < below.size();) {
    const std::size_t end = std::min(below.find(L'\\', at), below.size());
    path += L"\\" + below.substr(at, end - at);
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
    at = end + 1;
  }
  return path;
}

// One call of the current library with dir as the working directory.
void call_current_in(const standin::MexLibrary& library, const std::wstring& dir) {
  wchar_t before[4096];
  ASSERT_GT(GetCurrentDirectoryW(4096, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str())) << GetLastError();
  const Problem p = random_problem(Dims{1, 1, 4, 2, 2}, 7, true, 0.5);
  const HostCall c = host_call(p);
  const standin::CallResult r = library.call(4, c.handles());
  SetCurrentDirectoryW(before);
  EXPECT_TRUE(r.ok) << r.error_id << ": " << r.error_message;
}

void write_file(const std::wstring& name, const std::string& content) {
  const HANDLE f = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(f);
}

// The entry's attributes and size; attributes INVALID_FILE_ATTRIBUTES when there is none.
WIN32_FILE_ATTRIBUTE_DATA entry(const std::wstring& name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
    data.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
  return data;
}

TEST(WindowsScratchFile, CreatedEmptyInALongNonAsciiWorkingDirectory) {
  const standin::MexLibrary library(library_file("Varnholt_v3_Mex"));
  std::wstring below = L"\u00c4rger \u00fcber Gr\u00f6\u00dfe \u65e5\u672c";
  for (int i = 0; i < 6; ++i)
    below += L"\\" + std::wstring(50, L'x');
  const std::wstring dir = fresh_folder(below);
  ASSERT_GT(dir.size(), 300u);
  call_current_in(library, dir);
  const WIN32_FILE_ATTRIBUTE_DATA made = entry(dir + L"\\tmp.txt");
  ASSERT_NE(made.dwFileAttributes, INVALID_FILE_ATTRIBUTES) << "no tmp.txt";
  EXPECT_EQ(made.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(made.nFileSizeLow, 0u);
  EXPECT_EQ(made.nFileSizeHigh, 0u);
}

TEST(WindowsScratchFile, AnEntryThatExistsIsLeftAsItIs) {
  const standin::MexLibrary library(library_file("Varnholt_v3_Mex"));
  const std::wstring with_file = fresh_folder(L"file");
  write_file(with_file + L"\\tmp.txt", "kept");
  call_current_in(library, with_file);
  const WIN32_FILE_ATTRIBUTE_DATA file = entry(with_file + L"\\tmp.txt");
  EXPECT_EQ(file.nFileSizeLow, 4u) << "an existing tmp.txt was truncated";
  EXPECT_EQ(file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

  const std::wstring with_folder = fresh_folder(L"folder\\tmp.txt");
  const std::wstring parent = with_folder.substr(0, with_folder.size() - 8);
  call_current_in(library, parent);
  EXPECT_NE(entry(with_folder).dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// The default thread count follows the processors the process may use, not the machine's.
TEST(WindowsProcessors, CountedFromTheProcessAffinityMask) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  int all = 0;
  for (DWORD_PTR m = process; m != 0; m &= m - 1)
    ++all;
  EXPECT_EQ(compute::usable_processors(), all);
  if (all < 3) GTEST_SKIP() << "fewer than three processors: no smaller mask to set";
  DWORD_PTR three = 0, rest = process;  // the lowest three processors of the mask
  for (int i = 0; i < 3; ++i, rest &= rest - 1)
    three |= rest & (~rest + 1);
  if (!SetProcessAffinityMask(GetCurrentProcess(), three))
    GTEST_SKIP() << "the process affinity cannot be set here (error " << GetLastError() << ")";
  EXPECT_EQ(compute::usable_processors(), 3);
  SetProcessAffinityMask(GetCurrentProcess(), process);
}

}  // namespace
}  // namespace varnholt::testing
