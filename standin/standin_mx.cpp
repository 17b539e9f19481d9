// libmx of the stand-in platform: the table's array routines (gateway/mex_routines.hpp), as
// MATLAB's Fortran interface documents them. As strict as that interface: a 4-byte result fills
// only the low half of the result register (the high half holds a pattern, so a caller that
// reads 8 bytes sees garbage), a cell's index is one-based, text comes back without a NUL within
// the length the caller passes, and an out-of-memory creation raises the platform's error.
#include <algorithm>
#include <cstring>
#include <string_view>

// Every 4-byte result is returned in a full register (standin::int4).
#define VARNHOLT_INT4 std::uint64_t
#include "standin/standin_array.hpp"

namespace {

using standin::int4;

// An array created in the call frame, or the platform's out-of-memory error.
MxArray* create_or_raise(const std::int64_t* ndim, const std::int64_t* dims,
                         const std::int32_t* classid, const std::int32_t* complexity) {
  const std::int64_t n = *ndim > 0 ? *ndim : 0;
  MxArray* a = standin::create_in_frame(*classid, std::vector<std::int64_t>(dims, dims + n),
                                        *complexity != 0);
  if (a == nullptr) MEXERRMSGIDANDTXT("MATLAB:nomem", "Out of memory.", 12, 14);
  return a;
}

// What an uninitialised array holds here: a quiet NaN with a payload no computation yields, so
// that a test sees every element a caller failed to write.
constexpr std::uint64_t kUnwrittenBits = 0x7ff8dead0000beefULL;

// The first element of an array as a double, whatever its numeric class; 0 when it has none.
double first_as_double(const MxArray* a) {
  if (a->numel < 1) return 0;
  const void* p = a->data;
  switch (a->classid) {
    case standin::kDoubleClass: return *static_cast<const double*>(p);
    case standin::kSingleClass: return *static_cast<const float*>(p);
    case standin::kLogicalClass:
    case standin::kUint8Class: return *static_cast<const std::uint8_t*>(p);
    case standin::kInt8Class: return *static_cast<const std::int8_t*>(p);
    case standin::kCharClass:
    case standin::kUint16Class: return *static_cast<const std::uint16_t*>(p);
    case standin::kInt16Class: return *static_cast<const std::int16_t*>(p);
    case standin::kInt32Class: return *static_cast<const std::int32_t*>(p);
    case standin::kUint32Class: return *static_cast<const std::uint32_t*>(p);
    case standin::kInt64Class: return static_cast<double>(*static_cast<const std::int64_t*>(p));
    case standin::kUint64Class: return static_cast<double>(*static_cast<const std::uint64_t*>(p));
    default: return 0;
  }
}

}  // namespace

extern "C" {

double* MXGETPR(MxArray* const* pm) {
  return (*pm)->classid == standin::kDoubleClass ? static_cast<double*>((*pm)->data) : nullptr;
}

std::uint64_t MXCLASSIDFROMCLASSNAME(const char* classname, std::size_t classname_len) {
  const std::string_view wanted(classname, classname_len);
  for (const standin::NamedClass& c : standin::named_classes())
    if (wanted == c.name) return int4(c.id);
  return int4(static_cast<std::int32_t>(standin::kUnknownClass));
}

MxArray* MXCREATENUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                 const std::int32_t* classid, const std::int32_t* complexflag) {
  return create_or_raise(ndim, dims, classid, complexflag);
}

MxArray* MXCREATEUNINITNUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                       const std::int32_t* classid,
                                       const std::int32_t* complexflag) {
  MxArray* a = create_or_raise(ndim, dims, classid, complexflag);
  if (a->classid == standin::kDoubleClass)
    for (std::int64_t i = 0; i < a->numel * (a->complex ? 2 : 1); ++i)
      std::memcpy(static_cast<double*>(a->data) + i, &kUnwrittenBits, sizeof(double));
  return a;
}

std::uint64_t MXISDOUBLE(MxArray* const* pm) { return int4((*pm)->classid == standin::kDoubleClass); }
std::uint64_t MXISCOMPLEX(MxArray* const* pm) { return int4((*pm)->complex); }
std::uint64_t MXISSPARSE(MxArray* const* pm) { return int4((*pm)->sparse); }
std::int64_t MXGETNUMBEROFELEMENTS730(MxArray* const* pm) { return (*pm)->numel; }
std::uint64_t MXGETCLASSID(MxArray* const* pm) { return int4((*pm)->classid); }

std::int64_t MXGETNUMBEROFDIMENSIONS730(MxArray* const* pm) {
  return static_cast<std::int64_t>((*pm)->dims.size());
}
const std::int64_t* MXGETDIMENSIONS730(MxArray* const* pm) { return (*pm)->dims.data(); }
std::uint64_t MXISCELL(MxArray* const* pm) { return int4((*pm)->classid == standin::kCellClass); }
// One-based: element 1 is the first.
MxArray* MXGETCELL730(MxArray* const* pm, const std::int64_t* index) {
  const std::vector<MxArray*>& e = (*pm)->elements;
  return *index >= 1 && *index <= static_cast<std::int64_t>(e.size()) ? e[*index - 1] : nullptr;
}
std::uint64_t MXISCHAR(MxArray* const* pm) { return int4((*pm)->classid == standin::kCharClass); }
// Every character down the columns, as many as fit in the smaller of size and the buffer's
// length; the rest of the buffer is blank, as Fortran pads a character variable, and no NUL is
// written. 1 when the array is not text or its text was cut short.
std::uint64_t MXGETSTRING730(MxArray* const* pm, char* str, const std::int64_t* size,
                             std::size_t str_len) {
  const std::int64_t room =
      std::max<std::int64_t>(0, std::min<std::int64_t>(*size, static_cast<std::int64_t>(str_len)));
  const MxArray* a = *pm;
  std::int64_t n = 0;
  if (a->classid == standin::kCharClass) {
    const auto* chars = static_cast<const std::uint16_t*>(a->data);
    n = std::min(a->numel, room);
    for (std::int64_t i = 0; i < n; ++i)
      str[i] = static_cast<char>(chars[i]);
  }
  if (str_len > 0) std::memset(str + n, ' ', str_len - static_cast<std::size_t>(n));
  return int4(a->classid != standin::kCharClass || n < a->numel);
}
std::uint64_t MXISLOGICAL(MxArray* const* pm) {
  return int4((*pm)->classid == standin::kLogicalClass);
}
double MXGETSCALAR(MxArray* const* pm) { return first_as_double(*pm); }

}  // extern "C"
