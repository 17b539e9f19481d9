/*
 * Checks the arguments and options of a call against tables of Parameter entries and words each
 * refusal in Octave's or Python's notation. read_options runs down a function's table and passes
 * each HostValue through read_value to the shared read, which read_argument also uses for
 * positional inputs. read leaves the fallback or the checked value in an OptionValue; a misfit
 * goes through refuse_in, which fills the CallError and gives false. The remaining functions turn
 * names, indices and extents into fixed-size text structs returned by value, so their callers have
 * no storage to free.
 */
#include "engine/call_description.hpp"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/array_extents.hpp"
#include "engine/derivative_arrays.hpp"

namespace varnholt::engine {

namespace {

// Up to this bound a double holds every whole number exactly; above it neighbouring counts can no
// longer be told apart.
constexpr double kLargestCount = 9007199254740992.0;  // 2^53

// The entries stand in the order of the enum PropagateOption, because values are read into out[]
// at the same index: Method is entry 3, as is kMethod. Moving one without the other mixes up the
// options silently. For a choice the fallback is a word index, so 0 means 'full' and 'auto'.
constexpr Parameter kPropagateOptions[] = {
    kOrderOption,
    {"Keep", Kind::counts, 0, 0, 0, nullptr, "optionValue", "a real double array of step counts"},
    {"Layout", Kind::choice, 0, 0, 0, "full|packed", "optionValue", nullptr},
    {"Method", Kind::choice, 0, 0, 0, "auto|fast|series|current|legacy", "optionValue", nullptr},
    kThreadsOption,
    {"Progress", Kind::progress, 0, 0, 2, nullptr, "optionValue", nullptr},
    kSymmetryOption,
};

constexpr Parameter kPackOptions[] = {kSymmetryOption};

template <int N>
constexpr int count_of(const Parameter (&)[N]) {
  return N;
}
static_assert(count_of(kPropagateOptions) <= kMostOptions && count_of(kPackOptions) <= kMostOptions,
              "every host holds kMostOptions values of a call");

// Appends to out, cut to fit.
__attribute__((format(printf, 3, 4))) void append(char* out, std::size_t size, const char* format,
                                                  ...) {
  // The text already in out marks where to go on, so out must hold a terminated string before the
  // first call. Once it is full, further calls do nothing.
  const std::size_t used = std::strlen(out);
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out + used, size - used, format, args);
  va_end(args);
}

// "'full' or 'packed'": the words of a choice.
void choice_words(const char* words, char* out, std::size_t size) {
  out[0] = '\0';
  // One word more than there are bars, so that the last word can be told from the others:
  // 'auto|fast|series' becomes 'auto', 'fast' or 'series'.
  int total = 1;
  for (const char* c = words; *c != '\0'; ++c)
    total += *c == '|';
  int i = 0;
  for (const char* w = words; *w != '\0'; ++i) {
    const char* end = std::strchr(w, '|');
    const int length = static_cast<int>(end == nullptr ? std::strlen(w) : end - w);
    append(out, size, "%s'%.*s'", i == 0 ? "" : i == total - 1 ? " or " : ", ", length, w);
    w = end == nullptr ? w + length : end + 1;
  }
}

// The index of text among the words of a choice (ignoring case), or -1.
int choice_index(const char* words, const char* text) {
  int i = 0;
  for (const char* w = words; *w != '\0'; ++i) {
    const char* end = std::strchr(w, '|');
    const std::size_t length = end == nullptr ? std::strlen(w) : static_cast<std::size_t>(end - w);
    // The length test keeps longer texts out: 'packedx' agrees with 'packed' in the six characters
    // compared, yet must give -1.
    if (std::strlen(text) == length && strncasecmp(w, text, length) == 0) return i;
    if (end == nullptr) break;
    w = end + 1;
  }
  return -1;
}

// What the parameter takes, in the host's words.
void expectation(const Parameter& p, Notation n, char* out, std::size_t size) {
  out[0] = '\0';
  const bool python = n == Notation::python;
  switch (p.kind) {
    case Kind::choice:
      choice_words(p.words, out, size);
      return;
    case Kind::flag:
      std::snprintf(out, size, "%s", python ? "True or False" : "true or false");
      return;
    case Kind::progress:
      std::snprintf(out, size, "%s",
                    python ? "None, True, False or a callable (done, total)"
                           : "true, false or 'auto'");
      return;
    default:
      // expects is itself the format: words with %.0f take p.hi, so the bound in the message
      // follows the table, and words without it ignore the extra argument. Only a choice, a flag
      // or progress may leave expects null.
      std::snprintf(out, size, p.expects, p.hi);
  }
}

// The scalar of a HostValue is NaN unless the host sets it, and isfinite refuses that, so the
// callers need no separate test for a missing number.
bool whole_in(double x, double lo, double hi) {
  return std::isfinite(x) && x == std::trunc(x) && x >= lo && x <= hi;
}

}  // namespace

const FunctionDescription kPropagateDescription = {
    "propagate", "varnholt_propagate(F, G, steps, Name, Value, ...)", kPropagateOptions,
    count_of(kPropagateOptions)};
const FunctionDescription kPackDescription = {"layout", "P = varnholt_pack(A, j, Name, Value, ...)",
                                              kPackOptions, count_of(kPackOptions)};

const Parameter kVariablesArgument = {"N5", Kind::whole, 0, 1e9, 0, nullptr, "size",
                                      "a whole number from 0 to 1e9"};
const Parameter kLayoutOrderArgument = {"j",     Kind::whole, 1, kMaxOrder, 0, nullptr, "order",
                                        "a whole number from 1 to %.0f", "the order j"};
const Parameter kStepsArgument = {"steps", Kind::whole, 0, kLargestCount, 0, nullptr, "steps",
                                  "a whole number from 0 to 2^53"};

Name name_in(Notation n, const char* name) {
  Name out{};
  if (n == Notation::octave) {
    std::snprintf(out.text, sizeof out.text, "%s", name);
    return out;
  }
  // An option's name (a capital, then a lower-case letter) as a keyword: CheckSymmetry ->
  // check_symmetry; an argument's (N5, j, steps) as it is.
  const bool keyword = std::islower(static_cast<unsigned char>(name[0] == '\0' ? 'a' : name[1]));
  // N5 and j have no lower-case second character and stay as they are; steps counts as a keyword
  // but has no capital to change.
  std::size_t used = 0;
  // One turn may write an underscore and a letter, hence room for two characters and the
  // terminator.
  for (const char* c = name; *c != '\0' && used + 2 < sizeof out.text; ++c) {
    const bool upper = std::isupper(static_cast<unsigned char>(*c)) != 0;
    if (keyword && upper && c != name) out.text[used++] = '_';
    out.text[used++] =
        keyword && upper ? static_cast<char>(std::tolower(static_cast<unsigned char>(*c))) : *c;
  }
  out.text[used] = '\0';
  return out;
}

// Python's spelling is compared with case: check_symmetry is found and Check_Symmetry is not,
// whereas CheckSymmetry matches in any case.
int find_option(const FunctionDescription& f, const char* name) {
  for (int i = 0; i < f.option_count; ++i)
    if (strcasecmp(f.options[i].name, name) == 0 ||
        std::strcmp(name_in(Notation::python, f.options[i].name).text, name) == 0)
      return i;
  return -1;
}

OptionList option_list(const FunctionDescription& f, const char* last, Notation n) {
  OptionList out{};
  for (int i = 0; i < f.option_count; ++i)
    append(out.text, sizeof out.text, "%s%s",
           i == 0 ? "" : i == f.option_count - 1 ? last : ", ",
           name_in(n, f.options[i].name).text);
  return out;
}

bool refuse_in(CallError& err, const char* function, const char* id, const char* format, ...) {
  char full[sizeof err.id];
  std::snprintf(full, sizeof full, "varnholt:%s:%s", function, id);
  va_list args;
  va_start(args, format);
  vfail(err, full, format, args);
  va_end(args);
  return false;
}

namespace {

// The reader behind read_value and read_argument; position 0 marks an option. After a refusal out
// holds no usable value: a choice that matched no word, for example, leaves choice at -1.
bool read(const char* function, const Parameter& p, int position, const HostValue& v, Notation n,
          OptionValue& out, CallError& err) {
  out = OptionValue{};
  // The fallback goes into both fields because the kind decides which one the caller looks at: for
  // Progress, 2 means auto in choice.
  out.number = p.fallback;
  out.choice = static_cast<int>(p.fallback);
  if (!v.given) return true;
  out.given = true;
  char expects[120];
  expectation(p, n, expects, sizeof expects);
  Name name = name_in(n, p.name);
  // Options arrive with position 0 and keep their name, as does an argument without a role, such
  // as steps.
  if (n == Notation::octave && position > 0 && p.role != nullptr)
    std::snprintf(name.text, sizeof name.text, "Input %d (%s)", position, p.role);
  const auto wrong = [&] {
    return refuse_in(err, function, p.id, "%s must be %s.", name.text, expects);
  };
  switch (p.kind) {
    case Kind::whole:
      if (!whole_in(v.scalar, p.lo, p.hi)) return wrong();
      out.number = v.scalar;
      return true;
    case Kind::threads:
      if (!std::isfinite(v.scalar) || v.scalar != std::trunc(v.scalar)) return wrong();
      // lo and hi are not tested for this kind: any finite whole number passes, a negative one
      // too, and named_threads settles its meaning.
      out.number = named_threads(v.scalar);
      return true;
    case Kind::choice: {
      // Tested before the words, so that the message can name the NUL instead of reporting a plain
      // mismatch.
      if (v.text_has_nul)
        return refuse_in(err, function, p.id, "%s must be %s; its text holds a NUL character.",
                      name.text, expects);
      out.choice = v.text == nullptr ? -1 : choice_index(p.words, v.text);
      return out.choice >= 0 || wrong();
    }
    case Kind::flag:
    case Kind::progress:
      // A logical goes first, then the numbers 0 and 1. A NaN scalar fails both comparisons and
      // falls through to the callable and the text, which only progress accepts.
      if (v.logical >= 0) {
        out.choice = v.logical;
      } else if (v.scalar == 0 || v.scalar == 1) {
        out.choice = static_cast<int>(v.scalar);
      } else if (p.kind == Kind::progress && v.callable) {
        out.choice = 3;
      } else if (p.kind == Kind::progress && n == Notation::octave && v.text != nullptr &&
                 strcasecmp(v.text, "auto") == 0) {
        out.choice = 2;
      } else if (v.text_has_nul) {
        return refuse_in(err, function, p.id, "%s must be %s; its text holds a NUL character.",
                      name.text, expects);
      } else {
        return wrong();
      }
      return true;
    case Kind::counts:
      if (!v.real_double)
        return refuse_in(err, function, p.id, "%s must be %s; it is %s.", name.text, expects, v.what);
      out.array = v.array;
      return true;
    case Kind::array:
      if (!v.real_double) return wrong();
      out.array = v.array;
      return true;
  }
  // Reached only by a kind outside the enumeration, since every case above returns.
  return wrong();
}

}  // namespace

bool read_value(const char* function, const Parameter& p, const HostValue& v, Notation n,
                OptionValue& out, CallError& err) {
  return read(function, p, 0, v, n, out, err);
}

bool read_argument(const char* function, const Parameter& p, int position, const HostValue& v,
                   Notation n, OptionValue& out, CallError& err) {
  return read(function, p, position, v, n, out, err);
}

// Stops at the first misfit, so of several bad options the one earliest in the table is reported,
// and later entries of out stay untouched. given and out must each hold option_count entries.
bool read_options(const FunctionDescription& f, const HostValue given[], Notation n,
                  OptionValue out[], CallError& err) {
  for (int i = 0; i < f.option_count; ++i)
    if (!read_value(f.function, f.options[i], given[i], n, out[i], err)) return false;
  return true;
}

bool array_kind_error(const char* function, const char* name, std::int64_t element,
                      const char* what, Notation n, CallError& err) {
  const bool python = n == Notation::python;
  if (element < 0)
    return python ? refuse_in(err, function, "inputType",
                              "%s must be a list or tuple [%s1, ..., %sk] of arrays.", name, name,
                              name)
                  : refuse_in(err, function, "inputType", "%s must be a cell array {%s1, ..., %sk}.",
                              name, name, name);
  const Ref who = element == 0 ? Ref{} : cell_ref(n, name, element);
  const char* const shown = element == 0 ? name : who.text;
  if (what == nullptr)
    return refuse_in(err, function, "inputType", "%s must be a real double array.", shown);
  return refuse_in(err, function, "inputType", "%s must be a real double array; it is %s.", shown,
                   what);
}

Ref cell_ref(Notation n, const char* list, std::int64_t j) {
  Ref r{};
  if (n == Notation::python)
    std::snprintf(r.text, sizeof r.text, "%s[%lld]", list, static_cast<long long>(j - 1));
  else
    std::snprintf(r.text, sizeof r.text, "%s{%lld}", list, static_cast<long long>(j));
  return r;
}

Ref element_ref(Notation n, const char* option, std::int64_t m) {
  Ref r{};
  if (n == Notation::python)
    std::snprintf(r.text, sizeof r.text, "%s[%lld]", name_in(n, option).text,
                  static_cast<long long>(m - 1));
  else
    std::snprintf(r.text, sizeof r.text, "%s(%lld)", option, static_cast<long long>(m));
  return r;
}

ShapeText shape_of_extents(Notation n, const std::int64_t* dims, int count) {
  ShapeText s{};
  const bool python = n == Notation::python;
  append(s.text, sizeof s.text, "%s", python ? "(" : "[");
  for (int i = 0; i < count; ++i)
    append(s.text, sizeof s.text, "%s%lld", i == 0 ? "" : ", ", static_cast<long long>(dims[i]));
  // A single extent needs the comma to read as a Python tuple, (3,); no extents at all give ().
  append(s.text, sizeof s.text, "%s", python ? (count == 1 ? ",)" : ")") : "]");
  return s;
}

ShapeText shape_text(Notation n, const ArrayView& a) {
  // At most 24 extents are shown. A 3 by 1 by 1 view reads (3, 1, 1) in Python, where the given
  // extents are kept, but [3, 1] in Octave.
  std::int64_t dims[24];
  int count = 0;
  if (n == Notation::python) {
    for (int i = 0; i < a.ndims && i < 24; ++i)
      dims[count++] = a.dims[i];
  } else {
    const int d = effective_ndims(a);
    for (int i = 0; i < d && i < 24; ++i)
      dims[count++] = extent(a, i);
  }
  return shape_of_extents(n, dims, count);
}

ShapeText subscript_text(Notation n, const std::int64_t* one_based, int count) {
  ShapeText s{};
  const bool python = n == Notation::python;
  append(s.text, sizeof s.text, "%s", python ? "[" : "(");
  for (int i = 0; i < count; ++i)
    append(s.text, sizeof s.text, "%s%lld", i == 0 ? "" : ", ",
           static_cast<long long>(one_based[i] - (python ? 1 : 0)));
  append(s.text, sizeof s.text, "%s", python ? "]" : ")");
  return s;
}

}  // namespace varnholt::engine
