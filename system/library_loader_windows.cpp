#include <windows.h>

#include <stdexcept>
#include <string>

#include "system/library_loader.hpp"
#include "system/utf16_windows.hpp"

namespace varnholt::system {

namespace {

// The first routine the loaded module imports by name from libmx.dll or libmex.dll that the
// module of that name in the process does not export; empty when there is none. Windows refuses
// to load such a file (MATLAB: "Invalid MEX-file"); Wine binds the name to a stub that fails only
// when called, so the host checks the import table itself.
std::string missing_platform_import(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.Size == 0) return "";
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       d->Name != 0; ++d) {
    const char* dll = reinterpret_cast<const char*>(base + d->Name);
    if (lstrcmpiA(dll, "libmx.dll") != 0 && lstrcmpiA(dll, "libmex.dll") != 0) continue;
    const HMODULE platform = GetModuleHandleA(dll);
    const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA64*>(
        base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
    for (; thunk->u1.AddressOfData != 0; ++thunk) {
      if (IMAGE_SNAP_BY_ORDINAL64(thunk->u1.Ordinal)) return std::string(dll) + " (by ordinal)";
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData);
      const char* name = reinterpret_cast<const char*>(by_name->Name);
      if (platform == nullptr || GetProcAddress(platform, name) == nullptr)
        return std::string(name) + " from " + dll;
    }
  }
  return "";
}

}  // namespace

// A library imports the array interface by module name (libmx.dll, libmex.dll), and the loader
// binds those imports to the modules of that name already in the process: this host's. So every
// library that loads calls the stand-in; there is no other build to refuse (the address of MXGETPR
// is not needed). A library that imports a routine those modules lack is refused, as Windows
// refuses it.
void* load_library(const std::string& file, const void*) {
  HMODULE module = LoadLibraryW(wide_of(file).c_str());
  if (module == nullptr)
    throw std::runtime_error("cannot load " + file + ": system error " +
                             std::to_string(GetLastError()));
  const std::string missing = missing_platform_import(module);
  if (!missing.empty()) {
    FreeLibrary(module);
    throw std::runtime_error("cannot load " + file + ": it imports " + missing +
                             ", which the platform does not export (an invalid MEX file)");
  }
  return reinterpret_cast<void*>(module);
}

void* find_entry(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void unload_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace varnholt::system
