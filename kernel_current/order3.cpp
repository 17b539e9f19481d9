#include "kernel_current/stages.hpp"

namespace varnholt::current {

void order_three_stage(const Extents&, std::int64_t, Workspace&, const Transition&, double*) {}

}  // namespace varnholt::current
