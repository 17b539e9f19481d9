// The entry layer shared by every library: checks the call, reads the dimensions, creates the
// outputs and hands everything to the library's kernel.
#pragma once

#include <cstdint>

#include "platform/mex_api.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::gateway {

// Runs one call of the extension function with the given kernel. Errors are raised through
// MEXERRMSGIDANDTXT and do not return.
void run_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs,
                     MomentKernelFn* kernel);

}  // namespace varnholt::gateway
