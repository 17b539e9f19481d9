// libmex of the stand-in platform: the error call. It throws; the host catches at the end of
// the call, the call frame destroys every array the call created.
#include <cstdio>
#include <string>

#include "platform/standin.hpp"

namespace standin {

MexError::MexError(std::string id, std::string message)
    : id_(std::move(id)), message_(std::move(message)) {}
MexError::~MexError() = default;
const char* MexError::what() const noexcept { return message_.c_str(); }

}  // namespace standin

extern "C" void MEXERRMSGIDANDTXT(const char* id, const char* text, std::size_t id_len,
                                  std::size_t text_len) {
  throw standin::MexError(std::string(id, id_len), std::string(text, text_len));
}

extern "C" void MEXPRINTF(const char* text, std::size_t text_len) {
  std::fwrite(text, 1, text_len, stdout);
  std::fflush(stdout);
}
