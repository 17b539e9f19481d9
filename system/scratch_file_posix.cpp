#include <fcntl.h>
#include <unistd.h>

#include "system/scratch_file.hpp"

namespace varnholt::system {

void touch_scratch_file() {
  // Exclusive create: a missing file is created empty; anything already there under that name
  // fails the open and is never opened, so a FIFO, socket or device cannot block the call or
  // see an open, and a symbolic link (dangling or not) is not followed. No handle outlives the
  // call.
  const int fd = ::open("tmp.txt", O_RDONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd >= 0) ::close(fd);
}

}  // namespace varnholt::system
