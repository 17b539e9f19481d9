// The entry of every answer function computed from the arrays varnholt_propagate returns
// (engine/answer_list.hpp): varnholt_NAME(D, X, Name, Value, ...). Errors are thrown as
// HostError (gateway/host_error.hpp).
#pragma once

#include "engine/answer_function.hpp"
#include "gateway/propagate_entry.hpp"

namespace varnholt::gateway {

void answer_mexfunction(const engine::AnswerFunction& answer, std::int64_t nlhs, MxArray** plhs,
                        std::int64_t nrhs, MxArray* const* prhs);

// The entry of one answer function, as a library binds it (gateway/answer_library.cpp).
template <const engine::AnswerFunction& answer>
void answer_entry(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs) {
  answer_mexfunction(answer, nlhs, plhs, nrhs, prhs);
}

}  // namespace varnholt::gateway
