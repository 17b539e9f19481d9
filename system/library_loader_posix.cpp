#include <dlfcn.h>

#include <stdexcept>

#include "system/library_loader.hpp"

namespace varnholt::system {

void* load_library(const std::string& file, const void* mxgetpr) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error("cannot load " + file + ": " + dlerror());
  // A library built for this host reaches the array interface through the very libmx this
  // process uses. Any other build (an Octave .mex or .oct file) hands our arrays to another
  // implementation, which would read them as its own; refuse it before any call.
  if (dlsym(handle, "MXGETPR") != mxgetpr) {
    dlclose(handle);
    throw std::runtime_error(file + " is not a library built for this host (it does not call the "
                             "stand-in libmx beside it; Octave's .mex and .oct files run in Octave)");
  }
  return handle;
}

void* find_entry(void* handle, const char* name) { return dlsym(handle, name); }

void unload_library(void* handle) { dlclose(handle); }

}  // namespace varnholt::system
