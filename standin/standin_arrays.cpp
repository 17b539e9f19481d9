// The stand-in platform's array store: arrays, cells, the call frame, the byte limit and the
// error that MEXERRMSGIDANDTXT raises. The host side (standin/standin.hpp) and the stand-in's
// libmx and libmex call it; its names are not the platform interface's, so on Windows it is a DLL
// of its own, and libmx.dll and libmex.dll export the table's routines and nothing else.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "standin/standin_array.hpp"

namespace standin {

namespace {

// Shared by all threads, hence atomic; the limit and the frame below belong to one thread each.
std::atomic<std::int64_t> g_live_arrays{0};
// Any negative value means no limit.
thread_local std::int64_t t_byte_limit = -1;
// Null while no frame is open; the list records arrays but destroys none until close_call_frame.
thread_local std::vector<MxArray*>* t_frame = nullptr;

// Cells and structs fall to the default of one byte per element; a cell's handles are kept in
// elements, not in data.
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
  // The count and the bytes are checked separately: a double array of 2^60 elements has a valid
  // count, but its 2^63 bytes overflow. A complex 3-by-4 double gives 12 elements and 192 bytes.
  std::int64_t n = 1;
  for (std::int64_t d : dims)
    if (__builtin_mul_overflow(n, d, &n)) return false;
  std::int64_t b;
  if (__builtin_mul_overflow(n, element_size(classid) * (complex ? 2 : 1), &b)) return false;
  *numel = n;
  *bytes = b;
  return true;
}

}  // namespace

MexError::MexError(std::string id, std::string message)
    : id_(std::move(id)), message_(std::move(message)) {}
// Defined out of line, so that compilers that tie a class's type information to its first
// non-inline virtual function emit it in this library.
MexError::~MexError() = default;
const char* MexError::what() const noexcept { return message_.c_str(); }

MxArray* create_array(std::int32_t classid, const std::vector<std::int64_t>& dims_in, bool complex,
                      bool sparse) {
  // Clamping comes before the product, or [-2, -3] would count six elements. Short shapes are then
  // padded to two dimensions: {5} becomes [5, 1] and an empty list becomes [0, 1].
  std::vector<std::int64_t> dims(dims_in);
  for (auto& d : dims)
    if (d < 0) d = 0;
  while (dims.size() < 2) dims.push_back(dims.empty() ? 0 : 1);
  std::int64_t numel = 0, bytes = 0;
  if (!sizes(classid, dims, complex, &numel, &bytes)) throw std::bad_alloc();
  if (t_byte_limit >= 0 && bytes > t_byte_limit) throw std::bad_alloc();
  // At least one byte is requested because calloc may return null for zero bytes, which the next
  // line would take for a failure.
  void* data = std::calloc(static_cast<std::size_t>(bytes > 0 ? bytes : 1), 1);
  if (data == nullptr) throw std::bad_alloc();
  // The non-throwing form of new lets the data block be freed before bad_alloc is raised.
  MxArray* a =
      new (std::nothrow) MxArray{classid, complex, sparse, std::move(dims), numel, data, {}};
  if (a == nullptr) {
    std::free(data);
    throw std::bad_alloc();
  }
  ++g_live_arrays;
  return a;
}

// A cell destroys its elements recursively, so an element handed to a cell must not be destroyed
// by anyone else. Unset elements are null and return at once.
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

void set_cell(MxArray* cell, std::int64_t index, MxArray* element) {
  // The element list is sized on first use; setting index 1 of a three-element cell leaves 0 and 2
  // null. The index itself is not checked.
  if (cell->elements.empty()) cell->elements.assign(static_cast<std::size_t>(cell->numel), nullptr);
  destroy_array(cell->elements[static_cast<std::size_t>(index)]);
  cell->elements[static_cast<std::size_t>(index)] = element;
}
void set_array_byte_limit(std::int64_t bytes) { t_byte_limit = bytes; }

// Frames do not nest: opening one drops any earlier list without destroying the arrays in it.
void open_call_frame() {
  delete t_frame;
  t_frame = new std::vector<MxArray*>();
}

void close_call_frame(const std::vector<MxArray*>& keep) {
  if (t_frame == nullptr) return;
  // Arrays are matched by address. With A, B and C recorded and B in keep, A and C are destroyed;
  // a kept handle that was never recorded, such as an input handed back, has no effect.
  for (MxArray* a : *t_frame) {
    bool kept = false;
    for (MxArray* k : keep) kept = kept || (k == a);
    if (!kept) destroy_array(a);
  }
  delete t_frame;
  t_frame = nullptr;
}

MxArray* create_in_frame(std::int32_t classid, const std::vector<std::int64_t>& dims,
                         bool complex) {
  MxArray* a = nullptr;
  try {
    a = create_array(classid, dims, complex);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // With no frame open the array goes unrecorded, and the caller must destroy it.
  if (t_frame != nullptr) t_frame->push_back(a);
  return a;
}

const std::vector<NamedClass>& named_classes() {
  static const std::vector<NamedClass> classes = {
      {"cell", kCellClass},     {"struct", kStructClass}, {"logical", kLogicalClass},
      {"char", kCharClass},     {"double", kDoubleClass}, {"single", kSingleClass},
      {"int8", kInt8Class},     {"uint8", kUint8Class},   {"int16", kInt16Class},
      {"uint16", kUint16Class}, {"int32", kInt32Class},   {"uint32", kUint32Class},
      {"int64", kInt64Class},   {"uint64", kUint64Class},
  };
  return classes;
}

}  // namespace standin
