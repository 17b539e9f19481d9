// The description of every function called by name (propagate, taylor, moments, pack, unpack,
// tuples): each argument and option with its name, kind, range, default, error identifier and
// message, held once here, and the one reading of them. A host maps each value it is given onto
// a HostValue (what kind of thing it is, its scalar, its text, its array) and asks read_value;
// the options are read in the order of their description, whatever the order they were given
// in, and the checks that need the arrays follow in the function's plan. Messages name
// arguments in the host's notation (Notation): Octave's F{2}, Keep(3), [3, 1] or Python's F[1],
// keep[2], (3,).
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/call_checks.hpp"
#include "kernel_common/threads.hpp"
#include "varnholt/max_order.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::engine {

// How messages name arguments: one-based with braces and parentheses, option names as written
// in the description, sizes [3, 1] (Octave, MATLAB, C++); or zero-based with brackets, option
// names in lower case with underscores, shapes (3,) (Python).
enum class Notation { octave, python };

enum class Kind {
  whole,    // a whole number from lo to hi
  threads,  // a whole number, read by the thread rule (kernel_common/threads.hpp)
  choice,   // one of the words, ignoring case
  flag,     // true or false (or 1 or 0)
  progress, // true, false, 'auto' (or, from Python, a callable)
  counts,   // a real double array of step counts
  array,    // a real double array
};

struct Parameter {
  const char* name;    // as Octave writes it: "Keep", "CheckSymmetry"
  Kind kind;
  double lo, hi;       // whole: the range
  double fallback;     // the value when not given (a choice: its index; a flag: 0 or 1)
  const char* words;   // choice: the words, separated by '|', in their index order
  const char* id;      // the last part of the identifier
  const char* expects; // the message's words after "NAME must be ", without the final stop
  const char* role = nullptr;  // a positional argument's role, named in Octave's message
                               // ("Input 2 (the order j)")
};

struct FunctionDescription {
  const char* function;  // the middle part of every identifier: varnholt:FUNCTION:...
  const char* call;      // how it is called, in Octave's words
  const Parameter* options;
  int option_count;
};

// The descriptions of the call by name and of pack; each answer function's is its own
// (engine/answer_function.hpp).
extern const FunctionDescription kPropagateDescription;
extern const FunctionDescription kPackDescription;

// Indices of the options in their descriptions.
enum PropagateOption { kOrder, kKeep, kLayout, kMethod, kThreads, kProgress, kPropagateSymmetry };
enum PackOption { kPackSymmetry };
constexpr int kMostOptions = 8;

// The options several functions share, each with the same checks and messages everywhere.
// CheckSymmetry of every function that reads full arrays: on unless turned off.
inline constexpr Parameter kSymmetryOption = {"CheckSymmetry", Kind::flag, 0, 1, 1, nullptr,
                                              "optionValue", nullptr};
inline constexpr Parameter kOrderOption = {"Order", Kind::whole, 1, kMaxOrder, 0, nullptr,
                                           "optionValue", "a whole number from 1 to %.0f"};
inline constexpr Parameter kThreadsOption = {
    "Threads", Kind::threads, 0, kMaxThreads, 0, nullptr, "optionValue",
    "a whole number (0: as many as pay for themselves; at most %.0f run)"};

// The positional scalars of the layout functions.
extern const Parameter kVariablesArgument;  // N5 of tuples and unpack
extern const Parameter kLayoutOrderArgument;  // j of tuples, pack and unpack
// steps of propagate: its kind first (a host's own check), its range after the shapes.
extern const Parameter kStepsArgument;

// A value as the host was given it.
struct HostValue {
  bool given = false;
  bool real_double = false;  // a real double array (a Python number or array converted exactly)
  double scalar = NAN;       // its only element, when it is a real double with one element
  int logical = -1;          // a logical scalar (Python bool): 0 or 1; else -1
  const char* text = nullptr;  // a row of characters without NUL, or null
  bool text_has_nul = false;
  bool callable = false;  // a Python callable (progress)
  ArrayView array;        // when real_double
  const char* what = "";  // its class in the host's words, for messages ("int32", "str")
};

// A value read: a number (whole, threads), a choice's index, a flag, or an array.
struct OptionValue {
  double number = 0;
  int choice = 0;  // choice: the word's index; flag: 0 or 1; progress: 0 no, 1 yes, 2 auto,
                   // 3 a callable
  ArrayView array;
  bool given = false;
};

// The name of a parameter as the host writes it: "Keep" or "keep", "CheckSymmetry" or
// "check_symmetry".
struct Name {
  char text[32];
};
Name name_in(Notation n, const char* name);

// The option of f named `name` (ignoring case; Python's spelling too), or -1.
int find_option(const FunctionDescription& f, const char* name);

// The list of f's option names, the last one after `last` (" or ", " and ", ", ").
struct OptionList {
  char text[160];
};
OptionList option_list(const FunctionDescription& f, const char* last, Notation n);

// Reads one value against its parameter; false with err filled (varnholt:FUNCTION:ID) when the
// value does not fit it. An option not given takes its fallback.
bool read_value(const char* function, const Parameter& p, const HostValue& v, Notation n,
                OptionValue& out, CallError& err);

// Reads the positional argument at `position` (one-based input number) against its parameter.
bool read_argument(const char* function, const Parameter& p, int position, const HostValue& v,
                   Notation n, OptionValue& out, CallError& err);

// Reads every option of f from given[] (indexed as f.options), in the order of the description.
bool read_options(const FunctionDescription& f, const HostValue given[], Notation n,
                  OptionValue out[], CallError& err);

// The error varnholt:FUNCTION:inputType of an array argument of the wrong kind: of a list of
// arrays itself (element -1: not a cell / not a list or tuple), of its element `element`
// (one-based; `what` names what it is, or null), or of a single array `name` (element 0).
bool array_kind_error(const char* function, const char* name, std::int64_t element,
                      const char* what, Notation n, CallError& err);

// ---- references to arguments in the host's notation ----

// "F{2}" or "F[1]": element j (one-based) of a list of arrays.
struct Ref {
  char text[64];
};
Ref cell_ref(Notation n, const char* list, std::int64_t j);
// "Keep(3)" or "keep[2]": element m (one-based) of an option's array.
Ref element_ref(Notation n, const char* option, std::int64_t m);

// "[3, 1]" or "(3,)": the extents of a view (Octave: without trailing singletons beyond the
// second; Python: as given).
struct ShapeText {
  char text[120];
};
ShapeText shape_text(Notation n, const ArrayView& a);
// A shape written from extents, in the host's brackets: "[2, 9]" or "(2, 9)".
ShapeText shape_of_extents(Notation n, const std::int64_t* dims, int count);
// "(1, 2, 1)" or "[0, 1, 0]": a one-based subscript as the host indexes an element.
ShapeText subscript_text(Notation n, const std::int64_t* one_based, int count);

// The error varnholt:FUNCTION:ID with its formatted message; returns false.
__attribute__((format(printf, 4, 5))) bool refuse_in(CallError& err, const char* function,
                                                  const char* id, const char* format, ...);

}  // namespace varnholt::engine
