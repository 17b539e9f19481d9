// What the entries of the functions called by name share: reading real double arrays, scalars,
// text and cells of arrays, creating outputs. Errors are thrown as HostError
// (gateway/host_error.hpp).
#pragma once

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/call_checks.hpp"
#include "engine/call_description.hpp"
#include "gateway/host_error.hpp"
#include "gateway/mex_api.hpp"
#include "kernel_common/threads.hpp"
#include "varnholt/max_order.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::gateway {

using engine::whole;

inline bool real_double(MxArray* const* a) {
  return MXISDOUBLE(a) && !MXISCOMPLEX(a) && !MXISSPARSE(a);
}

inline std::int64_t element_count(MxArray* const* a) { return MXGETNUMBEROFELEMENTS730(a); }

// The name of an array's class: the platform's class id matched against the ids it gives the
// names it knows (its numbering is its own), "unknown" for any other (a custom class).
inline const char* class_name_of(MxArray* const* a) {
  static const char* const kNames[] = {"double", "single",  "logical", "char",   "cell",
                                       "struct", "int8",    "uint8",   "int16",  "uint16",
                                       "int32",  "uint32",  "int64",   "uint64", "function_handle"};
  const auto id_of = [](const char* name) {
    return MXCLASSIDFROMCLASSNAME(name, std::strlen(name));
  };
  const std::int32_t id = MXGETCLASSID(a), unknown = id_of("unknown");
  if (id != unknown)
    for (const char* name : kNames)
      if (id_of(name) == id) return name;
  return "unknown";
}

// What an array is, for a message about one that should be a real double: its class, or
// "complex double" / "sparse double".
struct What {
  char text[48];
};
inline What what_of(MxArray* const* a) {
  What w;
  const char* kind = MXISSPARSE(a) ? "sparse " : MXISCOMPLEX(a) ? "complex " : "";
  std::snprintf(w.text, sizeof w.text, "%s%s", kind, class_name_of(a));
  return w;
}

// A real double scalar, or NaN.
inline double scalar(MxArray* const* a) {
  if (!real_double(a) || element_count(a) != 1) return NAN;
  return MXGETPR(a)[0];
}

// A logical array of one element: whether it is true (its first element read as a number).
inline bool logical_scalar(MxArray* const* a) {
  return MXISLOGICAL(a) && element_count(a) == 1;
}
inline bool logical_scalar_true(MxArray* const* a) {
  return logical_scalar(a) && MXGETSCALAR(a) != 0;
}

inline ArrayView view_of(MxArray* const* a) {
  ArrayView v;
  v.data = MXGETPR(a);
  v.ndims = static_cast<int>(MXGETNUMBEROFDIMENSIONS730(a));
  v.dims = MXGETDIMENSIONS730(a);
  return v;
}

// The arrays of cell `name` (F, G, D), at most `most` read, into views; the count as held. An
// element that is not a real double array is the error varnholt:FUNCTION:inputType.
inline int read_cell(MxArray* const* cell, char name, ArrayView* views, int most,
                     const char* function) {
  const char list[2] = {name, '\0'};
  CallError err;
  const engine::Notation octave = engine::Notation::octave;
  if (!MXISCELL(cell)) raise((engine::array_kind_error(function, list, -1, nullptr, octave, err), err));
  const std::int64_t count = element_count(cell);
  for (std::int64_t j = 0; j < count && j < most; ++j) {
    const std::int64_t index = j + 1;  // the platform counts a cell's elements from one
    MxArray* element = MXGETCELL730(cell, &index);
    if (element == nullptr || !real_double(&element)) {
      engine::array_kind_error(function, list, j + 1,
                               element == nullptr ? nullptr : what_of(&element).text, octave, err);
      raise(err);
    }
    views[j] = view_of(&element);
  }
  return static_cast<int>(std::min<std::int64_t>(count, INT32_MAX));
}

// Text of an option name or value: a row of characters (or ''); the hosts read a character
// matrix differently (all of it down the columns, or its first row), so none is taken.
enum class Text { ok, not_text, too_long, has_nul };

// The characters fit in size - 1 bytes and are NUL-terminated here (the platform writes
// exactly the characters, no NUL); a NUL inside would cut the text short where the host keeps it
// whole, so such text is refused rather than read as its first part.
inline Text text_of(MxArray* const* a, char* buffer, std::int64_t size) {
  buffer[0] = '\0';
  if (!MXISCHAR(a)) return Text::not_text;
  const std::int64_t length = element_count(a);
  const bool row = MXGETNUMBEROFDIMENSIONS730(a) == 2 && MXGETDIMENSIONS730(a)[0] == 1;
  if (!row && length != 0) return Text::not_text;
  if (length >= size) return Text::too_long;
  if (MXGETSTRING730(a, buffer, &length, static_cast<std::size_t>(size - 1)) != 0)
    return Text::not_text;
  buffer[length] = '\0';
  return std::memchr(buffer, '\0', static_cast<std::size_t>(length)) == nullptr ? Text::ok
                                                                                : Text::has_nul;
}

inline bool is(const char* text, const char* word) {
  return strcasecmp(text, word) == 0;
}

// An output, created uninitialised where the platform can: every function here writes each
// element of its outputs once.
inline MxArray* create(std::int64_t ndim, const std::int64_t* dims) {
  const std::int32_t double_class = MXCLASSIDFROMCLASSNAME("double", 6);
  const std::int32_t real = 0;
#if defined(VARNHOLT_ZEROED_CREATION_ONLY)
  return MXCREATENUMERICARRAY730(&ndim, dims, &double_class, &real);
#else
  return MXCREATEUNINITNUMERICARRAY730(&ndim, dims, &double_class, &real);
#endif
}

// The array argument `name` of varnholt_FUNCTION, a real double array, or its error.
inline ArrayView array_argument(MxArray* const* a, const char* name, const char* function) {
  CallError err;
  if (!real_double(a))
    raise((engine::array_kind_error(function, name, 0, nullptr, engine::Notation::octave, err), err));
  return view_of(a);
}

// A host array as the description reads it (engine/call_description.hpp); text goes to `word`
// and the class name to `what`, which must outlive the value.
inline engine::HostValue host_value(MxArray* const* a, char* word, std::int64_t size, What& what) {
  engine::HostValue v;
  v.given = true;
  v.real_double = real_double(a);
  v.scalar = scalar(a);
  if (logical_scalar(a)) v.logical = logical_scalar_true(a) ? 1 : 0;
  const Text t = text_of(a, word, size);
  v.text = t == Text::ok ? word : nullptr;
  v.text_has_nul = t == Text::has_nul;
  if (v.real_double) v.array = view_of(a);
  what = what_of(a);
  v.what = what.text;
  return v;
}

// The option name at input position i (zero-based), or its error.
inline void read_option_name(const engine::FunctionDescription& f, MxArray* const* a,
                             std::int64_t i, char* name, std::int64_t size) {
  char id[64];
  std::snprintf(id, sizeof id, "varnholt:%s:option", f.function);
  const long long position = static_cast<long long>(i + 1);
  const engine::Notation octave = engine::Notation::octave;
  switch (text_of(a, name, size)) {
    case Text::ok:
      return;
    case Text::too_long:
      raise(id, "Input %lld is too long for an option name (%lld characters); the options are %s.",
            position, static_cast<long long>(element_count(a)),
            engine::option_list(f, " and ", octave).text);
    case Text::has_nul:
      raise(id, "Input %lld, an option name, holds a NUL character; the options are %s.",
            position, engine::option_list(f, " and ", octave).text);
    case Text::not_text:
      break;
  }
  raise(id, "Input %lld must be an option name: %s.", position,
        engine::option_list(f, " or ", octave).text);
}

// The Name, Value pairs from input `first` (zero-based) on, read against f's description into
// out[] (indexed as f.options): names in the order given, values in the order of the description
// (a value given twice is checked at once before the later one replaces it).
inline void read_option_pairs(const engine::FunctionDescription& f, std::int64_t nrhs,
                              MxArray* const* prhs, std::int64_t first, engine::OptionValue out[]) {
  engine::HostValue given[engine::kMostOptions];
  char words[engine::kMostOptions][16];
  What whats[engine::kMostOptions];
  CallError err;
  for (std::int64_t i = first; i < nrhs; i += 2) {
    char name[16];
    read_option_name(f, &prhs[i], i, name, sizeof name);
    char id[64];
    std::snprintf(id, sizeof id, "varnholt:%s:option", f.function);
    if (i + 1 >= nrhs) raise(id, "Option '%s' has no value.", name);
    const int k = engine::find_option(f, name);
    if (k < 0)
      raise(id, "Unknown option '%s'; the options are %s.", name,
            engine::option_list(f, ", ", engine::Notation::octave).text);
    if (given[k].given &&
        !engine::read_value(f.function, f.options[k], given[k], engine::Notation::octave, out[k],
                            err))
      raise(err);
    given[k] = host_value(&prhs[i + 1], words[k], sizeof words[k], whats[k]);
  }
  if (!engine::read_options(f, given, engine::Notation::octave, out, err)) raise(err);
}

}  // namespace varnholt::gateway
