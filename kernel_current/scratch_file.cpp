#include "kernel_current/scratch_file.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace varnholt::current {

void touch_scratch_file() {
  // Exclusive create: a missing file is created empty; anything already there under that name
  // fails the open and is never opened, so a FIFO, socket or device cannot block the call or
  // see an open, and a symbolic link (dangling or not) is not followed. No handle outlives the
  // call.
#if defined(_WIN32)
  const int fd = _open("tmp.txt", _O_RDONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
  if (fd >= 0) _close(fd);
#else
  const int fd = ::open("tmp.txt", O_RDONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd >= 0) ::close(fd);
#endif
}

}  // namespace varnholt::current
