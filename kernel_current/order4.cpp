#include "kernel_current/stages.hpp"

namespace varnholt::current {

void order_four_stage(const Extents&, std::int64_t, Workspace&, const Transition&, double*) {}

}  // namespace varnholt::current
