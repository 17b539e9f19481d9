// The call's one side effect on the file system.
#pragma once

namespace varnholt::current {

// Creates "tmp.txt" in the working directory, empty, when no entry of that name exists, and
// closes it again. An existing entry is left alone: a file keeps its content, and a FIFO, socket,
// device or symbolic link is neither opened nor followed. A failure (read-only directory) is
// ignored: the call computes its results all the same.
void touch_scratch_file();

}  // namespace varnholt::current
