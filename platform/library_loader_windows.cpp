#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/library_loader.hpp"

namespace standin {

namespace {

std::wstring widened(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace

// A library imports the array interface by module name (libmx.dll, libmex.dll), and the loader
// binds those imports to the modules of that name already in the process: this host's. So every
// library that loads calls the stand-in; there is no other build to refuse.
void* load_library(const std::string& file) {
  HMODULE module = LoadLibraryW(widened(file).c_str());
  if (module == nullptr)
    throw std::runtime_error("cannot load " + file + ": system error " +
                             std::to_string(GetLastError()));
  return reinterpret_cast<void*>(module);
}

void* find_entry(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void unload_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace standin
