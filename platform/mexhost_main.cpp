// mexhost: calls an extension library from the command line the way the platform does.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mex_host.hpp"

namespace {

// Goes to stdout with status 0 when asked for, and to stderr with status 1 when the arguments
// match no command.
const char kHelp[] = R"(usage:
  mexhost run LIBRARY_FILE CASE_DIR OUT_DIR   one call with four outputs on a stored case
  mexhost version LIBRARY_FILE                print builtByRelease and targetApiVersion
  mexhost --help                              this text

A case is a directory holding
  dims.txt          one line: the five scalars N1 N2 N3 N4 N5 as plain numbers (3.7 is fine;
                    the library truncates them toward zero)
  IN1.bin..IN8.bin  raw little-endian float64, column-major; each file's length sets the
                    element count of that input (IN1 [N4, N5], IN2 [N4, N5^2], ..., IN5 [N5, N5],
                    ..., IN8 [N5, N5^5] as the library reads them); a missing file is empty
run writes OUT1.bin..OUT4.bin to OUT_DIR (raw float64, column-major, shapes [N4, N1+N2, N5^k]),
and prints one line per output with its shape. An error raised by the library is printed as
"error IDENTIFIER: MESSAGE" and the exit status is 2.
)";

// Reads the whole file, then keeps only whole doubles: 20 bytes give 2 values and the last 4 bytes
// are dropped. A file that cannot be opened gives the same empty vector as an empty one. Bytes are
// copied as they stand, so the values are right only on a little-endian machine.
std::vector<double> read_doubles(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> values(bytes.size() / sizeof(double));
  // Copying avoids reading a char buffer through a double pointer, which alignment and aliasing
  // rules forbid.
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  return values;
}

// Returns 0 on success, 1 for trouble on the host's side and 2 for an error raised by the library;
// exceptions go on to main. lib is declared first so that it is destroyed last, after the input
// and output arrays.
int run(const std::string& library, const std::string& case_dir, const std::string& out_dir) {
  standin::MexLibrary lib(library);
  std::ifstream dims_file(case_dir + "/dims.txt");
  double scalars[5];
  for (double& s : scalars)
    if (!(dims_file >> s)) {
      std::cerr << "mexhost: " << case_dir << "/dims.txt must hold five numbers\n";
      return 1;
    }
  std::vector<standin::Array> owned;
  for (int k = 1; k <= 8; ++k) {
    std::vector<double> v = read_doubles(case_dir + "/IN" + std::to_string(k) + ".bin");
    const std::int64_t n = static_cast<std::int64_t>(v.size());
    // Every input goes in as an n by 1 column, so the library learns its element count but not its
    // matrix shape.
    owned.push_back(standin::make_double({n, 1}, v));
  }
  // The scalars must follow the eight arrays: the library takes its inputs by position, IN1 to IN8
  // and then N1 to N5.
  for (double s : scalars) owned.push_back(standin::make_scalar(s));
  std::vector<MxArray*> inputs;
  // These pointers are borrowed; owned must stay alive and unchanged until the call is over.
  for (auto& a : owned) inputs.push_back(a.get());

  standin::CallResult r = lib.call(4, inputs);
  if (!r.ok) {
    std::cout << "error " << r.error_id << ": " << r.error_message << "\n";
    return 2;
  }
  for (int k = 1; k <= 4; ++k) {
    MxArray* a = r.outputs[k - 1].get();
    const std::string file = out_dir + "/OUT" + std::to_string(k) + ".bin";
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(standin::data_of(a)),
              static_cast<std::streamsize>(sizeof(double) * standin::numel_of(a)));
    // A failed open leaves the stream in a failed state, so this test after the write catches it
    // too.
    if (!out) {
      std::cerr << "mexhost: cannot write " << file << "\n";
      return 1;
    }
    std::cout << "OUT" << k << " [";
    const auto& dims = standin::dims_of(a);
    for (std::size_t i = 0; i < dims.size(); ++i) std::cout << (i ? " " : "") << dims[i];
    std::cout << "]\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "run") return run(args[1], args[2], args[3]);
    if (args.size() == 2 && args[0] == "version") {
      // The temporary library lives to the end of this statement, and v is a copy that outlives
      // it.
      const auto v = standin::MexLibrary(args[1]).api_version();
      std::printf("builtByRelease 0x%08X\ntargetApiVersion 0x%08X\n",
                  static_cast<unsigned>(v.first), static_cast<unsigned>(v.second));
      return 0;
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
      std::cout << kHelp;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "mexhost: " << e.what() << "\n";
    return 1;
  }
  // Reached when no command matched both its name and its exact argument count.
  std::cerr << kHelp;
  return 1;
}
