// The system's loader as the stand-in host uses it: an extension library loaded by file name and
// its entry points looked up by name. One implementation per system: library_loader_posix.cpp
// (dlopen) and library_loader_windows.cpp (LoadLibraryW).
#pragma once

#include <string>

namespace varnholt::system {

// Loads the library at `file` (UTF-8). Throws std::runtime_error naming the file when it cannot
// be loaded or was not built for this host (it would hand our arrays to another array interface):
// on POSIX when it does not resolve MXGETPR to `mxgetpr`, the address of the routine in this
// process's libmx; on Windows when it imports a routine that libmx.dll or libmex.dll lacks.
void* load_library(const std::string& file, const void* mxgetpr);
// The address of an exported routine; null when the library has none of that name.
void* find_entry(void* handle, const char* name);
void unload_library(void* handle);

}  // namespace varnholt::system
