// The Windows form of the scratch file's name: plain string work, built on every system so that
// its tests run everywhere.
#include <string>

#include "system/scratch_file.hpp"

namespace varnholt::system {

std::wstring scratch_file_path(const std::wstring& directory) {
  if (directory.empty()) return L"tmp.txt";
  std::wstring dir = directory;
  if (dir.back() != L'\\') dir += L'\\';
  if (dir.rfind(L"\\\\?\\", 0) == 0) return dir + L"tmp.txt";
  if (dir.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + dir.substr(2) + L"tmp.txt";
  return L"\\\\?\\" + dir + L"tmp.txt";
}

}  // namespace varnholt::system
