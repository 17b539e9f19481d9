// mexhost: calls an extension library from the command line the way the platform does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/case_folder.hpp"
#include "standin/mex_host.hpp"
#include "system/run_outputs.hpp"

namespace {

// What LIBRARY_FILE is on this system.
#if defined(_WIN32)
#define VARNHOLT_LIBRARY_FILES \
  "LIBRARY_FILE is a library built for this host (build/win64/NAME.mexw64, which binds to the\n" \
  "stand-in's libmx.dll and libmex.dll beside mexhost.exe); a file that imports a routine those\n" \
  "lack is refused, as are Octave's .mex and .oct files.\n"
#else
// This text is spliced into the middle of kHelp, so it must stay a plain string literal that ends
// in a newline.
#define VARNHOLT_LIBRARY_FILES \
  "LIBRARY_FILE is a library built for this host (build/host/NAME.so); Octave's .mex and .oct\n" \
  "files are refused.\n"
#endif

const char kHelp[] = R"(usage:
  mexhost run LIBRARY_FILE CASE_DIR OUT_DIR [THREADS]
                                one call with four outputs on a stored case; THREADS is passed
                                as input 14 (Varnholt_fast_Mex only)
  mexhost make-case CASE_DIR N1 N2 N3 N4 N5
                                writes a case for these extents (whole numbers, at least zero):
                                inputs symmetric in their trailing indices, distinct values
  mexhost version LIBRARY_FILE  print builtByRelease and targetApiVersion
  mexhost --help                this text

)" VARNHOLT_LIBRARY_FILES R"(Paths may hold any characters (on Windows they are read from the wide
command line). A case is a folder holding
  dims.txt          exactly five numbers N1 N2 N3 N4 N5, separated by white space (3.7 is fine:
                    the library truncates them toward zero)
  IN1.bin..IN8.bin  raw little-endian float64, column-major; each file's length sets the
                    element count of that input (IN1 [N4, N5], ..., IN4 [N4, N5^4], IN5 [N5, N5],
                    ..., IN8 [N5, N5^4] as the library reads them); a missing file is empty
run creates OUT_DIR when missing and checks that it can write there before it computes, then
writes OUT1.bin..OUT4.bin (raw float64, column-major, shapes [N4, N1+N2, N5^k]) and prints one
line per output with its shape. The outputs are written as OUTk.bin.part and renamed once all
four are written, all or nothing (the earlier ones wait as OUTk.bin.prev meanwhile): a call that
fails, or a run ended by Ctrl-C or a termination signal (which removes the .part files and exits
non-zero), leaves the outputs of an earlier run as they were. Inputs,
dims.txt and outputs must be regular files (a FIFO or a folder of that name is refused). A
made case holds at most 2^27 values in all its files. An error raised by the library is printed as
"error IDENTIFIER: MESSAGE" and the exit status is 2; any other failure is printed as
"mexhost: MESSAGE" and the exit status is 1.
)";

// strtod leaves end at the first character it could not use: "4" passes, "4x" stops at the x and
// an empty word stops where it began, so the last two throw. The argument what only names the
// value in the message.
double parse_number(const std::string& word, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0')
    throw std::runtime_error(std::string(what) + " \"" + word + "\" is not a number");
  return v;
}

std::int64_t parse_extent(const std::string& word) {
  char* end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would make a good extent fail.
  errno = 0;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (end == word.c_str() || *end != '\0' || errno != 0 || v < 0)
    throw std::runtime_error("extent \"" + word + "\" is not a whole number at least zero");
  return v;
}

// Expects four or five words, which main has checked. lib is declared first and so destroyed last:
// the arrays in r and owned are released before the library object goes.
int run(const std::vector<std::string>& args) {
  const std::string &library = args[1], &case_dir = args[2], &out_dir = args[3];
  const standin::MexLibrary lib(library);
  const standin::StoredCase stored = standin::read_case(case_dir);
  std::vector<standin::Array> owned;
  // Each input is passed as an n-by-1 column, since its file's length carries only an element
  // count; a missing file becomes a 0-by-1 array.
  for (const auto& v : stored.inputs)
    owned.push_back(standin::make_double({static_cast<std::int64_t>(v.size()), 1}, v));
  for (double s : stored.scalars) owned.push_back(standin::make_scalar(s));
  // The order of these pushes is the argument order: eight files and five numbers fill inputs 1 to
  // 13, so the thread count lands at 14.
  if (args.size() == 5) owned.push_back(standin::make_scalar(parse_number(args[4], "thread count")));
  // The names are registered before prepare_outputs runs, so an interrupt during the preparation
  // or the computation already finds them listed.
  varnholt::system::remove_on_interrupt(standin::output_part_files(out_dir));
  const std::vector<std::string> files = standin::prepare_outputs(out_dir);

  // These are borrowed pointers; owned keeps the arrays alive through the call and destroys them
  // afterwards.
  std::vector<MxArray*> inputs;
  for (auto& a : owned) inputs.push_back(a.get());
  // Asking for four outputs guarantees four handles in r.outputs when ok is set, which is why the
  // loops below index it unchecked.
  const standin::CallResult r = lib.call(4, inputs);
  if (!r.ok) {
    standin::discard_outputs(files);
    std::cout << "error " << r.error_id << ": " << r.error_message << "\n";
    return 2;
  }
  const double* values[4];
  std::int64_t counts[4];
  for (int k = 1; k <= 4; ++k) {
    values[k - 1] = static_cast<const double*>(standin::data_of(r.outputs[k - 1].get()));
    counts[k - 1] = standin::numel_of(r.outputs[k - 1].get());
  }
  // The guard lives only inside the try block, so when write_outputs throws it is destroyed before
  // discard_outputs runs. The rethrow lets main print the message and return 1.
  try {
    const varnholt::system::WritingOutputs writing;
    standin::write_outputs(files, values, counts);
  } catch (...) {
    standin::discard_outputs(files);
    throw;
  }
  // The shapes are printed only after write_outputs has returned, so a failed write prints none of
  // them.
  for (int k = 1; k <= 4; ++k) {
    MxArray* a = r.outputs[k - 1].get();
    std::cout << "OUT" << k << " [";
    const auto& dims = standin::dims_of(a);
    for (std::size_t i = 0; i < dims.size(); ++i) std::cout << (i ? " " : "") << dims[i];
    std::cout << "]\n";
  }
  return 0;
}

int make_case(const std::vector<std::string>& args) {
  std::int64_t extents[5];
  // The extents follow the command and the folder, in args[2] to args[6]. All five are parsed
  // before write_case, so a bad one stops the command before it writes.
  for (int i = 0; i < 5; ++i) extents[i] = parse_extent(args[2 + i]);
  standin::write_case(args[1], extents);
  return 0;
}

int version(const std::string& library) {
  // The temporary library object lasts until the end of this statement; the pair is returned by
  // value and stays valid after it.
  const auto v = standin::MexLibrary(library).api_version();
  std::printf("builtByRelease 0x%08X\ntargetApiVersion 0x%08X\n", static_cast<unsigned>(v.first),
              static_cast<unsigned>(v.second));
  return 0;
}

}  // namespace

// Here args[0] is the command, not the program name. A known command with the wrong number of
// words matches no branch and falls through to the usage text on stderr with status 1, whereas
// --help prints it on stdout with status 0.
int main(int argc, char** argv) {
  const std::vector<std::string> args = varnholt::system::utf8_arguments(argc, argv);
  const std::string command = args.empty() ? "" : args[0];
  try {
    if (command == "run" && (args.size() == 4 || args.size() == 5)) return run(args);
    if (command == "make-case" && args.size() == 7) return make_case(args);
    if (command == "version" && args.size() == 2) return version(args[1]);
    if (args.size() == 1 && (command == "--help" || command == "-h")) {
      std::cout << kHelp;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "mexhost: " << e.what() << "\n";
    return 1;
  }
  std::cerr << kHelp;
  return 1;
}
