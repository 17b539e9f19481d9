// The array record behind a stand-in handle and what the stand-in's libmx and libmex share with
// its array store (standin/standin_arrays.cpp): inside the stand-in only, never a host's.
#pragma once

#include <cstdint>
#include <vector>

#include "standin/standin.hpp"

struct MxArray {
  std::int32_t classid;
  bool complex;
  bool sparse;
  std::vector<std::int64_t> dims;
  std::int64_t numel;
  void* data;  // numel elements of the class, zeroed at creation
  std::vector<MxArray*> elements;  // of a cell array, owned; null where unset
};

namespace standin {

// The names of the classes, as MXCLASSIDFROMCLASSNAME knows them.
struct NamedClass {
  const char* name;
  std::int32_t id;
};
VARNHOLT_PLATFORM_API const std::vector<NamedClass>& named_classes();

// An array created inside the call frame of this thread (recorded there), or nullptr when the
// memory cannot be had or exceeds the thread's byte limit.
VARNHOLT_PLATFORM_API MxArray* create_in_frame(std::int32_t classid,
                                               const std::vector<std::int64_t>& dims,
                                               bool complex);

// A 4-byte result of the table, returned in a full register (the stand-in's libmx and libmex
// define VARNHOLT_INT4 as std::uint64_t): value in the low half, a pattern in the high half, which
// no caller may read.
constexpr std::uint64_t kUndefinedHighHalf = 0xA5C3F00D00000000ULL;
inline std::uint64_t int4(std::int32_t value) {
  return kUndefinedHighHalf | static_cast<std::uint32_t>(value);
}
inline std::uint64_t int4(bool value) { return int4(static_cast<std::int32_t>(value ? 1 : 0)); }

}  // namespace standin
