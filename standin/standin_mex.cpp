// libmex of the stand-in platform: the error call and the output. The error call throws; the
// host catches at the end of the call, the call frame destroys every array the call created.
#include <cstdio>
#include <string>

// Every 4-byte result is returned in a full register (standin::int4).
#define VARNHOLT_INT4 std::uint64_t
#include "standin/standin_array.hpp"

extern "C" void MEXERRMSGIDANDTXT(const char* errorid, const char* errormsg,
                                  std::size_t errorid_len, std::size_t errormsg_len) {
  throw standin::MexError(std::string(errorid, errorid_len), std::string(errormsg, errormsg_len));
}

extern "C" std::uint64_t MEXPRINTF(const char* message, std::size_t message_len) {
  std::fwrite(message, 1, message_len, stdout);
  std::fflush(stdout);
  return standin::int4(static_cast<std::int32_t>(message_len));
}

extern "C" std::uint64_t MEXISINTERACTIVE() { return standin::int4(false); }
