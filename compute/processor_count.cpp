/*
 * Asks for the usable processors on the first call and keeps the answer.
 */
#include "compute/system_resources.hpp"

namespace varnholt::compute {

int processor_count() {
  static const int processors = usable_processors();
  return processors;
}

}  // namespace varnholt::compute
