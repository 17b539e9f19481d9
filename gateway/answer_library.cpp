// The library varnholt_NAME of an answer function NAME (engine/answer_list.hpp): every build
// compiles this one file for each answer's library, with VARNHOLT_ANSWER_NAME=NAME.
#include "gateway/answers_entry.hpp"
#include "gateway/library.hpp"

#define VARNHOLT_JOIN(a, b) a##b
#define VARNHOLT_ANSWER_OF(name) VARNHOLT_JOIN(answer_, name)
#define VARNHOLT_TEXT(x) #x
#define VARNHOLT_TEXT_OF(x) VARNHOLT_TEXT(x)

namespace varnholt::gateway {
const Library kLibrary =
    library(&answer_entry<engine::VARNHOLT_ANSWER_OF(VARNHOLT_ANSWER_NAME)>, 0x0002021A,
            "varnholt:" VARNHOLT_TEXT_OF(VARNHOLT_ANSWER_NAME) ":outOfMemory");
}  // namespace varnholt::gateway
