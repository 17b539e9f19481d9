// Entries of varnholt_taylor and varnholt_moments, the answers computed from the arrays
// varnholt_propagate returns. Errors are thrown as HostError (gateway/host_error.hpp).
#pragma once

#include "gateway/propagate_entry.hpp"

namespace varnholt::gateway {

EntryFn taylor_mexfunction;
EntryFn moments_mexfunction;

}  // namespace varnholt::gateway
