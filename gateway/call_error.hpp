// Identifier and message of a call that cannot run, held on the stack: the checks of the entry
// layer fill one, and each host raises it in its own way.
#pragma once

namespace varnholt::gateway {

struct CallError {
  char id[64] = {};
  char text[400] = {};
};

}  // namespace varnholt::gateway
