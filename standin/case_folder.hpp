// A stored call for mexhost: a folder holding dims.txt (the five scalars N1..N5) and
// IN1.bin..IN8.bin (raw little-endian float64, column-major). Every routine throws
// std::runtime_error with a message that names the file at fault. Names are UTF-8 on every
// system (on Windows any path the wide command line holds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct StoredCase {
  double scalars[5];                // N1..N5 as written in dims.txt
  std::vector<double> inputs[8];    // IN1..IN8; a missing file is an empty input
};

// Reads a case folder; dims.txt must exist and hold exactly five numbers.
StoredCase read_case(const std::string& dir);

// Writes a case folder (created when missing) for the extents N1..N5 (each at least zero):
// inputs of the sizes the call reads, symmetric in their trailing indices as derivative arrays
// are, with distinct values for distinct sorted index tuples, and a transition Jacobian small
// enough that many steps stay bounded.
void write_case(const std::string& dir, const std::int64_t extents[5]);

// The temporary files of OUT1.bin..OUT4.bin in dir, under which a run writes its outputs.
std::vector<std::string> output_part_files(const std::string& dir);

// Creates the output folder when missing and makes the temporary files of OUT1.bin..OUT4.bin
// in it, so that an unusable folder (or an output name that is not a regular file: a FIFO, a
// directory) is reported before any computation and before any temporary file is made. Returns
// the four output names.
std::vector<std::string> prepare_outputs(const std::string& dir);
// Removes the temporary files of a call that failed; earlier outputs stay as they were.
void discard_outputs(const std::vector<std::string>& files);
// Writes each output to its temporary file, then renames all of them to their names, all or
// nothing (the earlier outputs wait as NAME.prev meanwhile).
void write_outputs(const std::vector<std::string>& files, const double* const values[],
                   const std::int64_t counts[]);

void write_doubles(const std::string& file, const double* values, std::int64_t count);

}  // namespace standin
