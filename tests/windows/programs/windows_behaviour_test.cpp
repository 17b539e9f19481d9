// What the libraries do on Windows where Linux differs, through the stand-in host: "tmp.txt" in a
// working directory whose name is long and not ASCII, an entry of that name that exists already,
// and the processors the fast kernel counts; and the stand-in's libmx.dll as strict as MATLAB's
// Fortran interface: a name outside the table does not load, a 4-byte result's high half is
// garbage, text comes back without a NUL, a cell counts from one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "system/system_resources.hpp"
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
  EXPECT_EQ(system::usable_processors(), all);
  if (all < 3) GTEST_SKIP() << "fewer than three processors: no smaller mask to set";
  DWORD_PTR three = 0, rest = process;  // the lowest three processors of the mask
  for (int i = 0; i < 3; ++i, rest &= rest - 1)
    three |= rest & (~rest + 1);
  if (!SetProcessAffinityMask(GetCurrentProcess(), three))
    GTEST_SKIP() << "the process affinity cannot be set here (error " << GetLastError() << ")";
  EXPECT_EQ(system::usable_processors(), 3);
  SetProcessAffinityMask(GetCurrentProcess(), process);
}

TEST(WindowsStrictStandin, AFileImportingANameOutsideTheTableDoesNotLoad) {
  try {
    standin::MexLibrary refused(VARNHOLT_OUTSIDE_TABLE_FILE);
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("MXGETNUMBEROFELEMENTS from libmx.dll"), std::string::npos)
        << e.what();
  }
  EXPECT_NO_THROW(standin::MexLibrary(library_file("varnholt_propagate")));
}

TEST(WindowsStrictStandin, AFourByteResultFillsOnlyTheLowHalfOfItsRegister) {
  using Wide = std::uint64_t(MxArray* const*);
  const HMODULE mx = GetModuleHandleW(L"libmx.dll");
  ASSERT_NE(mx, nullptr) << "libmx.dll is not in the process";
  const auto is_double =
      reinterpret_cast<Wide*>(reinterpret_cast<void*>(GetProcAddress(mx, "MXISDOUBLE")));
  ASSERT_NE(is_double, nullptr);
  const standin::Array d = standin::make_scalar(1), t = standin::make_text("x");
  MxArray* const dh = d.get();
  MxArray* const th = t.get();
  EXPECT_EQ(is_double(&dh) & 0xFFFFFFFFu, 1u);
  EXPECT_EQ(is_double(&th) & 0xFFFFFFFFu, 0u);
  EXPECT_NE(is_double(&th) >> 32, 0u) << "a caller reading 8 bytes would see a clean 0";
  EXPECT_EQ(MXISDOUBLE(&dh), 1);  // read as the table declares it
  EXPECT_EQ(MXISDOUBLE(&th), 0);
}

TEST(WindowsStrictStandin, TextComesBackBlankPaddedWithoutANul) {
  const standin::Array t = standin::make_text("abc");
  MxArray* const h = t.get();
  struct Case {
    std::int64_t size;
    std::int32_t status;
    const char* buffer;  // all eight characters after the call
  };
  for (const Case& c : {Case{8, 0, "abc     "}, Case{3, 0, "abc     "}, Case{2, 1, "ab      "},
                        Case{0, 1, "        "}}) {
    char buffer[9] = "XXXXXXXX";
    EXPECT_EQ(MXGETSTRING730(&h, buffer, &c.size, 8), c.status) << c.size;
    EXPECT_EQ(std::string(buffer, 8), c.buffer) << c.size;
  }
  const standin::Array d = standin::make_scalar(1);
  MxArray* const dh = d.get();
  char buffer[4] = "XXX";
  const std::int64_t size = 3;
  EXPECT_EQ(MXGETSTRING730(&dh, buffer, &size, 3), 1) << "not text";
}

TEST(WindowsStrictStandin, CellElementsCountFromOne) {
  std::vector<standin::Array> elements;
  elements.push_back(standin::make_scalar(5));
  elements.push_back(standin::make_scalar(6));
  const standin::Array cell = standin::make_cell({1, 2}, std::move(elements));
  MxArray* const h = cell.get();
  for (const std::int64_t index : {0, 3}) EXPECT_EQ(MXGETCELL730(&h, &index), nullptr) << index;
  for (const std::int64_t index : {1, 2}) {
    MxArray* const e = MXGETCELL730(&h, &index);
    ASSERT_NE(e, nullptr) << index;
    EXPECT_EQ(MXGETSCALAR(&e), 4 + index);
  }
}

}  // namespace
}  // namespace varnholt::testing
