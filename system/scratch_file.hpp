// The call's one side effect on the file system.
#pragma once

#include <string>

namespace varnholt::system {

// Creates "tmp.txt" in the working directory, empty, when no entry of that name exists, and
// closes it again. An existing entry is left alone: a file keeps its content, and a FIFO, socket,
// device or symbolic link is neither opened nor followed. A failure (read-only directory) is
// ignored: the call computes its results all the same.
void touch_scratch_file();

// The name under which the Windows build creates "tmp.txt" in `directory` (the working directory
// as the system names it), in the form that lifts the 260-character limit of a path: \\?\ before
// a drive path, \\?\UNC\ in place of the \\ of a share; a directory that has the prefix
// already keeps it. Empty (the working directory unknown): "tmp.txt" itself.
std::wstring scratch_file_path(const std::wstring& directory);

}  // namespace varnholt::system
