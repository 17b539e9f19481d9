// The table of answer functions, from their list (engine/answer_list.hpp), and what their C++
// interface (include/varnholt/answers.hpp) shares.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/answer_function.hpp"

namespace varnholt::engine {

namespace {

// Each line of the list becomes &answer_NAME, so the table keeps the list's order: taylor, then
// moments.
const AnswerFunction* const kAnswers[] = {
#define VARNHOLT_ANSWER(name) &answer_##name,
#include "engine/answer_list.hpp"
#undef VARNHOLT_ANSWER
};

}  // namespace

// Names are compared exactly, case included; a null name matches no entry.
const AnswerFunction* answer_named(const char* function) {
  for (const AnswerFunction* a : kAnswers)
    if (function != nullptr && std::strcmp(a->description.function, function) == 0) return a;
  return nullptr;
}

const AnswerFunction* const* answer_functions(int& count) {
  count = static_cast<int>(std::size(kAnswers));
  return kAnswers;
}

// Capped before narrowing to int, which a huge size could turn negative: 5000 arrays are reported
// as 1000.
int array_count(std::size_t given) {
  return static_cast<int>(std::min<std::size_t>(given, 1000));
}

AnswerArray answer_array(const std::int64_t* dims, int ndims, std::int64_t count) {
  AnswerArray a;
  a.dims.assign(dims, dims + ndims);
  // resize also sets the elements to zero.
  a.data.resize(static_cast<std::size_t>(count));
  return a;
}

}  // namespace varnholt::engine
