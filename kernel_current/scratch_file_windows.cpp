#include <windows.h>

#include <string>

#include "kernel_current/scratch_file.hpp"

namespace varnholt::current {

namespace {

// The full name of "tmp.txt" in the working directory, as wide characters with the \\?\ prefix:
// the directory's name may hold any character and be longer than MAX_PATH.
std::wstring scratch_file_name() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, dir.data());
  if (length == 0 || length >= size) return L"tmp.txt";
  dir.resize(length);
  if (dir.back() != L'\\') dir += L'\\';
  if (dir.rfind(L"\\\\?\\", 0) == 0) return dir + L"tmp.txt";
  if (dir.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + dir.substr(2) + L"tmp.txt";
  return L"\\\\?\\" + dir + L"tmp.txt";
}

}  // namespace

void touch_scratch_file() {
  // CREATE_NEW: a missing file is created empty; any entry of that name (a file, a directory, a
  // link or junction, dangling or not) fails the create and is neither opened, truncated nor
  // followed. No handle outlives the call.
  const HANDLE file = CreateFileW(scratch_file_name().c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace varnholt::current
