// The entry of varnholt_jet_op, the arithmetic of the jet class of the Octave/MATLAB hosts.
// Errors are thrown as HostError (gateway/host_error.hpp), for the entry point to raise.
#pragma once

#include <cstdint>

#include "gateway/propagate_entry.hpp"

namespace varnholt::gateway {

EntryFn jet_mexfunction;

}  // namespace varnholt::gateway
