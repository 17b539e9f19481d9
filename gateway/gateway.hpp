// The entry layer shared by every library: checks the call, reads the dimensions, creates the
// outputs and hands everything to the library's kernel.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/thirteen_input_call.hpp"
#include "gateway/host_error.hpp"
#include "gateway/mex_api.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::gateway {

// Runs one call of the extension function with the given kernel. Errors are thrown as HostError
// (gateway/host_error.hpp), for the entry point to raise.
void run_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs,
                     MomentKernelFn* kernel);

using engine::ThreadedKernelFn;

// The same call with an optional fourteenth input, the number of threads, handed to the kernel
// as named (0 when it is missing or below one: the kernel's own choice for the call).
void run_mexfunction_threaded(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                              MxArray* const* prhs, ThreadedKernelFn* kernel);

// The outermost frame of an entry point on the by-reference interface: runs body and raises its
// error through MEXERRMSGIDANDTXT, which does not return, once body's frames are gone; nothing is
// left on this frame to destroy.
template <class Body>
void run_entry(const Body& body) {
  CallError err;
  if (!caught(body, err))
    MEXERRMSGIDANDTXT(err.id, err.text, std::strlen(err.id), std::strlen(err.text));
}

}  // namespace varnholt::gateway
