// Our stand-in for the host platform's array interface, as the host side sees it (the array
// store, standin/standin_arrays.cpp): arrays made and read outside a call, the error that
// MEXERRMSGIDANDTXT raises, and the call frame that destroys every array created during a call
// unless it is handed back.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "gateway/mex_api.hpp"

namespace standin {

// Class ids, numbered as the host platform numbers them.
enum ClassId : std::int32_t {
  kUnknownClass = 0,
  kCellClass = 1,
  kStructClass = 2,
  kLogicalClass = 3,
  kCharClass = 4,
  kDoubleClass = 6,
  kSingleClass = 7,
  kInt8Class = 8,
  kUint8Class = 9,
  kInt16Class = 10,
  kUint16Class = 11,
  kInt32Class = 12,
  kUint32Class = 13,
  kInt64Class = 14,
  kUint64Class = 15,
};

// What MEXERRMSGIDANDTXT throws; the host catches it at the end of the call.
class VARNHOLT_PLATFORM_API MexError : public std::exception {
 public:
  MexError(std::string id, std::string message);
  ~MexError() override;
  const char* what() const noexcept override;
  const std::string& id() const { return id_; }
  const std::string& message() const { return message_; }

 private:
  std::string id_, message_;
};

// Creates an array outside any call frame (for the host's own inputs). Dimensions below zero
// count as zero. Double data is zero-filled; other classes hold zeroed bytes (characters two
// each, as the platform keeps them; a cell's elements start unset). Throws
// std::bad_alloc when the memory cannot be had.
VARNHOLT_PLATFORM_API MxArray* create_array(std::int32_t classid, const std::vector<std::int64_t>& dims,
                                            bool complex = false, bool sparse = false);
VARNHOLT_PLATFORM_API void destroy_array(MxArray* array);

VARNHOLT_PLATFORM_API std::int32_t class_of(const MxArray* array);
VARNHOLT_PLATFORM_API const std::vector<std::int64_t>& dims_of(const MxArray* array);
VARNHOLT_PLATFORM_API std::int64_t numel_of(const MxArray* array);
// Element data as raw bytes (real part); for double arrays MXGETPR gives the same pointer.
VARNHOLT_PLATFORM_API void* data_of(MxArray* array);

// Element index (zero-based, below the element count) of a cell array becomes element, which
// the cell owns from now on (destroying any element it held there).
VARNHOLT_PLATFORM_API void set_cell(MxArray* cell, std::int64_t index, MxArray* element);

// Arrays alive in the process, for leak checks.
VARNHOLT_PLATFORM_API std::int64_t live_arrays();

// A cap on the bytes one array may take, on this thread (default: none); beyond it array
// creation inside a call raises "MATLAB:nomem". Lets tests exercise the out-of-memory path.
VARNHOLT_PLATFORM_API void set_array_byte_limit(std::int64_t bytes);

// The call frame of this thread: arrays created while it is open are recorded in it.
VARNHOLT_PLATFORM_API void open_call_frame();
// Closes the frame, destroying every recorded array that is not in keep.
VARNHOLT_PLATFORM_API void close_call_frame(const std::vector<MxArray*>& keep);

}  // namespace standin
