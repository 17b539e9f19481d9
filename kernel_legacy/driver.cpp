#include "varnholt/moment_kernel.hpp"

namespace varnholt::legacy {

void MOMENTKERNEL(double*, double*, double*, double*, const double*, const double*, const double*,
                  const double*, const double*, const double*, const double*, const double*,
                  const std::int64_t&, const std::int64_t&, const std::int64_t&,
                  const std::int64_t&, const std::int64_t&) {}

}  // namespace varnholt::legacy
