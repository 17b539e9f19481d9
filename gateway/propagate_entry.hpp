// Entries of the functions that read their sizes from the arrays: varnholt_propagate and the
// layout helpers varnholt_tuples, varnholt_pack, varnholt_unpack. Errors are thrown as HostError
// (gateway/host_error.hpp), for the entry point to raise.
#pragma once

#include <cstdint>

#include "gateway/mex_api.hpp"

namespace varnholt::gateway {

using EntryFn = void(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs);

EntryFn propagate_mexfunction;
EntryFn tuples_mexfunction;
EntryFn pack_mexfunction;
EntryFn unpack_mexfunction;

}  // namespace varnholt::gateway
