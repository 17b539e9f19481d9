// The feature test <set>_available() of the set VARNHOLT_ISA_NAMESPACE, from its file
// isa_<set>.inc: compiled once per set, without any set's flags, since it runs on every
// processor to find out which sets it may run.
#define VARNHOLT_ISA_FEATURE_TEST
#include "kernel_common/isa.hpp"
#include VARNHOLT_ISA_FILE
