// An answer function computed from propagated arrays (engine/answer_list.hpp) as every host calls
// it: NAME(D, X, options...) with D = {D1, ..., Dk} and one more array X (taylor's H, moments'
// Sigma). A host reads the arguments and the options against the function's description, in the
// description's order, and hands them to its run, which plans the call (every check, before any
// output exists), asks the host for each output it makes, and fills them. So an entry, the
// Python module and the C interface each hold one path for every answer.
#pragma once

#include <cstdint>

#include <cstddef>

#include "engine/call_description.hpp"
#include "varnholt/answers.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::engine {

struct AnswerCall {
  const ArrayView* D = nullptr;  // D[0..count)
  int count = 0;
  ArrayView X;                   // the second input
  const OptionValue* options = nullptr;  // read against the description, in its order
  int outputs = 1;               // the outputs the caller takes, from 1 to most_outputs
  Notation notation = Notation::octave;
};

// Where a call's outputs go: the host makes output i (below AnswerCall::outputs) with the
// extents given, once the plan has checked the call, and returns its elements to be written.
class AnswerOutputs {
 public:
  virtual double* make(int i, int ndims, const std::int64_t* dims, std::int64_t count) = 0;

 protected:
  ~AnswerOutputs() = default;
};

constexpr int kMostAnswerOutputs = 4;

struct AnswerFunction {
  FunctionDescription description;  // its options; description.function names it ("taylor")
  const char* input;                // the second input's name: "H", "Sigma"
  int most_outputs;                 // from 1 to kMostAnswerOutputs
  // Plans and runs the call; throws Error (varnholt:NAME:...) before any output is made, and
  // std::bad_alloc when memory runs out all the same.
  void (*run)(const AnswerCall& call, AnswerOutputs& outputs);
};

#define VARNHOLT_ANSWER(name) extern const AnswerFunction answer_##name;
#include "engine/answer_list.hpp"
#undef VARNHOLT_ANSWER

// The answer function of that name ("taylor"), or null.
const AnswerFunction* answer_named(const char* function);

// Every answer function, in the order of the list; `count` receives their number.
const AnswerFunction* const* answer_functions(int& count);

// For the C++ interface (include/varnholt/answers.hpp), which each answer defines beside its
// computation: the number of arrays of D the engine is told of (those given; more than it holds
// are refused by their number), and a result of the extents given, its elements allocated.
int array_count(std::size_t given);
AnswerArray answer_array(const std::int64_t* dims, int ndims, std::int64_t count);

}  // namespace varnholt::engine
