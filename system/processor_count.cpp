/*
 * Fixes the processor count at the first call; later quota changes go unseen.
 */
#include "system/system_resources.hpp"

namespace varnholt::system {

int processor_count() {
  static const int processors = usable_processors();
  return processors;
}

}  // namespace varnholt::system
