// libmx of the stand-in platform: arrays, queries, creation inside a call frame.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/standin.hpp"

// Keeps each array as a heap record with its own data buffer, which callers reach through a
// handle. create_array checks the sizes and this thread's byte limit before it allocates; the two
// creation entry points reach it through create_in_frame, which turns a failed allocation into the
// platform's error and records the array in the thread's open frame. close_call_frame later
// destroys whatever was recorded and not kept, so a host opens the frame before a call and closes
// it afterwards. The frame and the limit belong to one thread, while the count of live arrays
// covers the process.
struct MxArray {
  std::int32_t classid;
  bool complex;
  bool sparse;
  std::vector<std::int64_t> dims;
  std::int64_t numel;
  void* data;  // numel elements of the class, zeroed unless created uninitialised
  std::vector<MxArray*> elements;  // of a cell array, owned; null where unset
};

namespace standin {

namespace {

std::atomic<std::int64_t> g_live_arrays{0};
// Negative means no cap. Zero still lets empty arrays through, since they take 0 bytes.
thread_local std::int64_t t_byte_limit = -1;
// Null while no frame is open on this thread; an array created then is the caller's to destroy.
thread_local std::vector<MxArray*>* t_frame = nullptr;

std::int64_t element_size(std::int32_t classid) {
  switch (classid) {
    case kDoubleClass:
    case kInt64Class:
    case kUint64Class:
      return 8;
    case kSingleClass:
    case kInt32Class:
    case kUint32Class:
      return 4;
    case kInt16Class:
    case kUint16Class:
    case kCharClass:
      return 2;
    default:
      return 1;
  }
}

// Element count and bytes of an array, or false when they do not fit.
bool sizes(std::int32_t classid, const std::vector<std::int64_t>& dims, bool complex,
           std::int64_t* numel, std::int64_t* bytes) {
  std::int64_t n = 1;
  for (std::int64_t d : dims)
    if (__builtin_mul_overflow(n, d, &n)) return false;
  std::int64_t b;
  // A complex array needs twice the bytes for the same count: 3 x 4 complex doubles are 12
  // elements and 192 bytes. The results are written only when both products fit.
  if (__builtin_mul_overflow(n, element_size(classid) * (complex ? 2 : 1), &b)) return false;
  *numel = n;
  *bytes = b;
  return true;
}

}  // namespace

MxArray* create_array(std::int32_t classid, const std::vector<std::int64_t>& dims_in, bool complex,
                      bool sparse) {
  // A copy, padded below to at least two extents: {5} becomes 5 x 1, and an empty list becomes 0 x
  // 1, which holds nothing.
  std::vector<std::int64_t> dims(dims_in);
  // Must come before the product, where two negative extents would give a positive count (-2 x -3
  // = 6).
  for (auto& d : dims)
    if (d < 0) d = 0;
  while (dims.size() < 2) dims.push_back(dims.empty() ? 0 : 1);
  std::int64_t numel = 0, bytes = 0;
  if (!sizes(classid, dims, complex, &numel, &bytes)) throw std::bad_alloc();
  if (t_byte_limit >= 0 && bytes > t_byte_limit) throw std::bad_alloc();
  // At least one byte is requested, so a null result means failure even for an empty array, and
  // data is never null.
  void* data = std::calloc(static_cast<std::size_t>(bytes > 0 ? bytes : 1), 1);
  if (data == nullptr) throw std::bad_alloc();
  MxArray* a =
      new (std::nothrow) MxArray{classid, complex, sparse, std::move(dims), numel, data, {}};
  // No record owns data yet, so it has to be freed here before the throw.
  if (a == nullptr) {
    std::free(data);
    throw std::bad_alloc();
  }
  ++g_live_arrays;
  return a;
}

// Accepts null, which set_cell and the loop below rely on for unset cell elements. Elements go
// with their cell, to any depth, and each one lowers the live count itself.
void destroy_array(MxArray* array) {
  if (array == nullptr) return;
  for (MxArray* element : array->elements)
    destroy_array(element);
  std::free(array->data);
  delete array;
  --g_live_arrays;
}

std::int32_t class_of(const MxArray* array) { return array->classid; }
const std::vector<std::int64_t>& dims_of(const MxArray* array) { return array->dims; }
std::int64_t numel_of(const MxArray* array) { return array->numel; }
void* data_of(MxArray* array) { return array->data; }
std::int64_t live_arrays() { return g_live_arrays.load(); }

// The element table is made on the first call, so a cell that was never set has an empty one. The
// element must not be the one already held at index, because the old one is destroyed before the
// new one is stored.
void set_cell(MxArray* cell, std::int64_t index, MxArray* element) {
  if (cell->elements.empty()) cell->elements.assign(static_cast<std::size_t>(cell->numel), nullptr);
  destroy_array(cell->elements[static_cast<std::size_t>(index)]);
  cell->elements[static_cast<std::size_t>(index)] = element;
}
void set_array_byte_limit(std::int64_t bytes) { t_byte_limit = bytes; }

// Frames do not nest: opening another drops the earlier list without destroying its arrays, so
// each open needs its own close.
void open_call_frame() {
  delete t_frame;
  t_frame = new std::vector<MxArray*>();
}

// Arrays in keep pass to the caller, who must destroy them. Null or repeated entries in keep do no
// harm, and without an open frame nothing happens.
void close_call_frame(const std::vector<MxArray*>& keep) {
  if (t_frame == nullptr) return;
  for (MxArray* a : *t_frame) {
    bool kept = false;
    for (MxArray* k : keep) kept = kept || (k == a);
    if (!kept) destroy_array(a);
  }
  delete t_frame;
  t_frame = nullptr;
}

}  // namespace standin

extern "C" {

// Null for any other class, so integer or character bytes are not read as doubles.
double* MXGETPR(MxArray* const* array) {
  return (*array)->classid == standin::kDoubleClass ? static_cast<double*>((*array)->data)
                                                    : nullptr;
}

namespace {

struct Named {
  std::string_view name;
  std::int32_t id;
};
// Searched both ways, name to id and id to name, so each name and each id may appear only once.
constexpr Named kClasses[] = {
    {"cell", standin::kCellClass},     {"struct", standin::kStructClass},
    {"logical", standin::kLogicalClass}, {"char", standin::kCharClass},
    {"double", standin::kDoubleClass}, {"single", standin::kSingleClass},
    {"int8", standin::kInt8Class},     {"uint8", standin::kUint8Class},
    {"int16", standin::kInt16Class},   {"uint16", standin::kUint16Class},
    {"int32", standin::kInt32Class},   {"uint32", standin::kUint32Class},
    {"int64", standin::kInt64Class},   {"uint64", standin::kUint64Class},
};

}  // namespace

// The match is exact, case included, over name_len characters; name needs no terminating NUL.
std::int32_t MXCLASSIDFROMCLASSNAME(const char* name, std::size_t name_len) {
  const std::string_view wanted(name, name_len);
  for (const Named& c : kClasses)
    if (c.name == wanted) return c.id;
  return standin::kUnknownClass;
}

const char* MXGETCLASSNAME(MxArray* const* array) {
  for (const Named& c : kClasses)
    if (c.id == (*array)->classid) return c.name.data();  // each name is a NUL-terminated literal
  return "unknown";
}

namespace {

// An array created in the call frame, or the platform's out-of-memory error.
MxArray* create_in_frame(const std::int64_t* ndim, const std::int64_t* dims,
                         const std::int32_t* classid, const std::int32_t* complexity) {
  MxArray* a = nullptr;
  try {
    // A count of zero or less gives an empty list, which create_array turns into 0 x 1.
    const std::int64_t n = *ndim > 0 ? *ndim : 0;
    a = standin::create_array(*classid, std::vector<std::int64_t>(dims, dims + n), *complexity != 0);
  } catch (const std::bad_alloc&) {
    a = nullptr;
  }
  // The two numbers are the lengths of the texts and must change with them. The call throws, so a
  // is not null below.
  if (a == nullptr) MEXERRMSGIDANDTXT("MATLAB:nomem", "Out of memory.", 12, 14);
  if (standin::t_frame != nullptr) standin::t_frame->push_back(a);
  return a;
}

// What an uninitialised array holds here: a quiet NaN with a payload no computation yields, so
// that a test sees every element a caller failed to write.
constexpr std::uint64_t kUnwrittenBits = 0x7ff8dead0000beefULL;

}  // namespace

// Needs no clearing of its own, since create_array's buffer is already zeroed.
MxArray* MXCREATENUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                 const std::int32_t* classid, const std::int32_t* complexity) {
  return create_in_frame(ndim, dims, classid, complexity);
}

MxArray* MXCREATEUNINITNUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                       const std::int32_t* classid,
                                       const std::int32_t* complexity) {
  MxArray* a = create_in_frame(ndim, dims, classid, complexity);
  // Other classes stay zeroed. The bits are copied rather than assigned as a number, which keeps
  // the payload exact.
  if (a->classid == standin::kDoubleClass)
    for (std::int64_t i = 0; i < a->numel * (a->complex ? 2 : 1); ++i)
      std::memcpy(static_cast<double*>(a->data) + i, &kUnwrittenBits, sizeof(double));
  return a;
}

std::int32_t MXISDOUBLE(MxArray* const* array) {
  return (*array)->classid == standin::kDoubleClass ? 1 : 0;
}
std::int32_t MXISCOMPLEX(MxArray* const* array) { return (*array)->complex ? 1 : 0; }
std::int32_t MXISSPARSE(MxArray* const* array) { return (*array)->sparse ? 1 : 0; }
std::int64_t MXGETNUMBEROFELEMENTS(MxArray* const* array) { return (*array)->numel; }

std::int64_t MXGETNUMBEROFDIMENSIONS(MxArray* const* array) {
  return static_cast<std::int64_t>((*array)->dims.size());
}
// The pointer leads into the array's own record and is valid only while the array lives.
const std::int64_t* MXGETDIMENSIONS(MxArray* const* array) { return (*array)->dims.data(); }
std::int32_t MXISCELL(MxArray* const* array) {
  return (*array)->classid == standin::kCellClass ? 1 : 0;
}
// The index is zero-based. Null stands for an index out of range as well as an element never set;
// a returned element still belongs to the cell and is not recorded in the frame.
MxArray* MXGETCELL(MxArray* const* array, const std::int64_t* index) {
  const std::vector<MxArray*>& e = (*array)->elements;
  return *index >= 0 && *index < static_cast<std::int64_t>(e.size()) ? e[*index] : nullptr;
}
std::int32_t MXISCHAR(MxArray* const* array) {
  return (*array)->classid == standin::kCharClass ? 1 : 0;
}
// As the hosts do: every character down the columns, as many as fit before the terminating
// NUL; 1 when the array is not text or its text was cut short.
std::int32_t MXGETSTRING(MxArray* const* array, char* buffer, const std::int64_t* size) {
  // Without room for even the NUL, the buffer is left untouched.
  if (*size < 1) return 1;
  buffer[0] = '\0';
  const MxArray* a = *array;
  if (a->classid != standin::kCharClass) return 1;
  const auto* chars = static_cast<const std::uint16_t*>(a->data);
  // One place is reserved for the NUL: "hello" with size 4 gives "hel" and returns 1, while size 6
  // holds it all and returns 0.
  const std::int64_t n = std::min(a->numel, *size - 1);
  for (std::int64_t i = 0; i < n; ++i)
    buffer[i] = static_cast<char>(chars[i]);
  buffer[n] = '\0';
  return n < a->numel ? 1 : 0;
}
std::int32_t MXISLOGICAL(MxArray* const* array) {
  return (*array)->classid == standin::kLogicalClass ? 1 : 0;
}
std::int32_t MXISLOGICALSCALARTRUE(MxArray* const* array) {
  const MxArray* a = *array;
  // The count is checked before the byte is read, so an empty or larger logical array gives 0
  // whatever it holds.
  return a->classid == standin::kLogicalClass && a->numel == 1 &&
                 *static_cast<const unsigned char*>(a->data) != 0
             ? 1
             : 0;
}
std::int32_t MEXISINTERACTIVE() { return 0; }

}  // extern "C"
