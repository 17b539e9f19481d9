// What mexhost asks of the system for one run: its arguments as UTF-8 (on Windows from the wide
// command line, so that any path works), and the removal of the run's temporary output files
// when Ctrl-C or a termination signal ends it. One implementation per system:
// run_outputs_posix.cpp and run_outputs_windows.cpp.
#pragma once

#include <string>
#include <vector>

namespace varnholt::system {

// The program's arguments after its name, UTF-8 encoded.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// From now on, Ctrl-C or a termination signal (SIGINT, SIGTERM, SIGHUP; on Windows the console's
// Ctrl-C, Ctrl-Break and close) removes these files and ends the process with a non-zero status:
// the signal's own on POSIX, STATUS_CONTROL_C_EXIT (0xC000013A) on Windows.
void remove_on_interrupt(const std::vector<std::string>& files);

// Held while the files are written: an interrupt meanwhile waits for the writing to end before it
// removes them (Windows cannot remove a file that is open).
class WritingOutputs {
 public:
  WritingOutputs();
  ~WritingOutputs();
  WritingOutputs(const WritingOutputs&) = delete;
  WritingOutputs& operator=(const WritingOutputs&) = delete;
};

}  // namespace varnholt::system
