// The call's one side effect on the file system.
#pragma once

namespace varnholt::current {

// Opens "tmp.txt" in the working directory, creating it empty when missing, and closes it again;
// its content is never touched. A failure (read-only directory, a directory of that name) is
// ignored: the call computes its results all the same.
void touch_scratch_file();

}  // namespace varnholt::current
