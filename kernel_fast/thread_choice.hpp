// The fast kernel's own choice of threads for a call that names none (the rule of
// compute/thread_count.hpp), from a model of the call's time.
#pragma once

#include <cstdint>

#include "compute/block_product.hpp"

namespace varnholt::fast {

// The threads for `rows` rows of `N5` variables through `steps` steps up to `order`, with
// `slots` slots stored, on `path`, `most` at most: 1 when there is nothing to compute.
int chosen_threads(std::int64_t rows, std::int64_t slots, std::int64_t steps, std::int64_t N5,
                   int order, const compute::ProductPath& path, int most);

}  // namespace varnholt::fast
