#include <windows.h>

#include <string>

#include "system/scratch_file.hpp"

namespace varnholt::system {

namespace {

// The working directory's name, as wide characters (it may hold any character and be longer than
// MAX_PATH); empty when the system does not give it.
std::wstring working_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, dir.data());
  if (length == 0 || length >= size) return std::wstring();
  dir.resize(length);
  return dir;
}

}  // namespace

void touch_scratch_file() {
  // CREATE_NEW: a missing file is created empty; any entry of that name (a file, a directory, a
  // link or junction, dangling or not) fails the create and is neither opened, truncated nor
  // followed. No handle outlives the call.
  const std::wstring name = scratch_file_path(working_directory());
  const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace varnholt::system
