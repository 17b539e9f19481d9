// The host as a command: a stored case in, the outputs as raw files out, errors as a line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/gateway/host_call.hpp"
#include "tests/support/temporary_directory.hpp"

namespace varnholt::testing {
namespace {

// Puts the elements down as raw 8-byte doubles in the machine's own byte order, with no header or
// count, so the file's length alone gives the element count. The stream closes when the function
// returns, which means the file is complete before a command is started on it.
void write_doubles(const std::string& file, const std::vector<double>& v) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 8));
}

// Reads the whole file as bytes and copies them into doubles. A file that cannot be opened reads
// as no values, and a tail shorter than 8 bytes is dropped: 20 bytes give 2 values.
std::vector<double> read_doubles(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> v(bytes.size() / 8);
  // The bytes are copied because a char buffer may not be read through a double pointer. The guard
  // keeps a possibly null data() of an empty vector away from memcpy.
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 8);
  return v;
}

// Writes the case into dir.
void make_case(const std::string& dir, const Problem& p, const std::string& dims_line) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes
  // dims.txt. The dimensions come as text, separate from p, so a test can pass ones that differ
  // from p.d.
  std::ofstream(dir + "/dims.txt") << dims_line << "\n";
  for (int k = 1; k <= 8; ++k) write_doubles(dir + "/IN" + std::to_string(k) + ".bin", p.in[k - 1]);
}

// Exit status of mexhost, -1 when it did not exit normally (a crash).
int run_host(const std::string& args, const std::string& log) {
  // The command goes through the shell unquoted, so a space in a path would split it into two
  // arguments. Error output follows standard output into the log, and each run truncates the log:
  // it shows the last command alone.
  const std::string command =
      std::string(VARNHOLT_BIN_DIR) + "/mexhost " + args + " > " + log + " 2>&1";
  // system() returns a wait status, not the exit code, so the code has to be unpacked with the two
  // macros before it can be compared with 0, 1 or 2.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MexhostCommand, RunWritesTheOutputsOfOneCall) {
  // The problem is built for N1 = 2 and N3 = 4 while dims.txt says 2.5 and 4.9. The outputs can
  // match only if the fractions are cut off, not rounded: 4.9 has to act as 4.
  const Problem p = random_problem(Dims{2, 1, 4, 3, 2}, 50, false);
  const TemporaryDirectory folder;
  const std::string& dir = folder.path();
  make_case(dir, p, "2.5 1 4.9 3 2");
  // The case folder serves as the output folder too, which works because the names IN, OUT,
  // dims.txt and log.txt do not collide. The assertion stops the test here, as the comparisons
  // below need the files.
  ASSERT_EQ(run_host("run " + library_file("Varnholt_v3_Mex") + " " + dir + " " + dir,
                     dir + "/log.txt"),
            0);
  // The expected values come from the kernel called inside this process on the same problem, so a
  // difference points at the host, the library's gateway or the files between them.
  const Outputs direct = run_kernel(&current::MOMENTKERNEL, p);
  for (int k = 1; k <= 4; ++k)
    EXPECT_TRUE(BitwiseEqual(read_doubles(dir + "/OUT" + std::to_string(k) + ".bin"),
                             direct.out[k - 1]))
        << "OUT" << k;
  std::ifstream log(dir + "/log.txt");
  std::string first;
  std::getline(log, first);
  // One 3 is N4. The other is the two steps of N1 = 2.5 cut to 2 plus the initial slot that N2 = 1
  // adds. The last 2 is N5^1, the columns of order one.
  EXPECT_EQ(first, "OUT1 [3 3 2]");
}

TEST(MexhostCommand, ErrorsArePrintedWithTheirIdentifier) {
  Problem p = random_problem(Dims{1, 0, 4, 2, 2}, 51, false);
  // in[7] is IN8, which needs N5 * N5^4 = 2 * 16 = 32 elements at N5 = 2. Cutting it to 5 gives
  // both numbers in the message expected below. Five whole doubles still make a well-formed file,
  // so the complaint comes from the library and the status is 2.
  p.in[7].resize(5);
  const TemporaryDirectory folder;
  const std::string& dir = folder.path();
  make_case(dir, p, "1 0 4 2 2");
  EXPECT_EQ(run_host("run " + library_file("Varnholt_Mex") + " " + dir + " " + dir,
                     dir + "/log.txt"),
            2);
  std::ifstream log(dir + "/log.txt");
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line,
            "error MATLAB:dblmat:inputSize: Input 8 must hold at least 32 elements; it holds 5.");
}

TEST(MexhostCommand, VersionPrintsTheTwoConstants) {
  const TemporaryDirectory folder;
  const std::string log = folder.path() + "/log.txt";
  ASSERT_EQ(run_host("version " + library_file("Varnholt_Mex"), log), 0);
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole log is compared, error output included, so a stray line or warning fails the test as
  // well as a wrong constant.
  EXPECT_EQ(all, "builtByRelease 0x0002019A\ntargetApiVersion 0x07300000\n");
}

// A file that cannot be opened reads as an empty string, so a missing log shows as a failed
// comparison in the caller.
std::string read_text(const std::string& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MexhostCommand, MadeCaseRunsAndTheThreadCountReachesTheLibrary) {
  const TemporaryDirectory folder;
  const std::string& dir = folder.path();
  ASSERT_EQ(run_host("make-case " + dir + "/case 2 1 4 3 3", dir + "/log.txt"), 0);
  EXPECT_EQ(read_text(dir + "/case/dims.txt"), "2 1 4 3 3\n");
  const std::string fast = library_file("Varnholt_fast_Mex") + " " + dir + "/case ";
  // Neither output folder exists yet: the host has to create one and three itself. Separate
  // folders keep the first run's files for the comparison.
  ASSERT_EQ(run_host("run " + fast + dir + "/one 1", dir + "/log.txt"), 0);
  ASSERT_EQ(run_host("run " + fast + dir + "/three 3", dir + "/log.txt"), 0);
  for (int k = 1; k <= 4; ++k) {
    const std::string out = "/OUT" + std::to_string(k) + ".bin";
    const std::vector<double> one = read_doubles(dir + "/one" + out);
    // The count is N4 * slots * N5^k, with N4 = 3, two steps plus the initial slot = 3, and N5 =
    // 3. OUT1 holds 27 values and OUT4 holds 9 * 81 = 729.
    EXPECT_EQ(one.size(), 3u * 3u * static_cast<std::size_t>(std::pow(3, k))) << out;
    // Equal bits show that the thread count does not alter results, but a host that dropped the
    // argument would pass too. The refusal tested after the loop closes that gap.
    EXPECT_TRUE(BitwiseEqual(one, read_doubles(dir + "/three" + out))) << out;
  }
  // A library of thirteen inputs refuses the fourteenth: the count was passed on.
  EXPECT_EQ(run_host("run " + library_file("Varnholt_v3_Mex") + " " + dir + "/case " + dir +
                         "/v3 2",
                     dir + "/log.txt"),
            2);
  EXPECT_EQ(read_text(dir + "/log.txt"), "error MATLAB:dblmat:nInput: 13 input required.\n");
}

// Bad invocations end with a message naming what is wrong and status 1 (status 2 for an error
// raised by the library), never with a crash, and compute nothing.
TEST(MexhostCommand, BadInvocationsAreRefusedWithAClearMessage) {
  const TemporaryDirectory folder;
  const std::string& dir = folder.path();
  ASSERT_EQ(run_host("make-case " + dir + "/good 1 1 4 2 2", dir + "/log.txt"), 0);
  // Case folders that differ from the good one in one file.
  const auto variant = [&](const std::string& case_name, const std::string& file,
                           const std::string& contents) {
    // Without the recursive option, copy() creates the new folder and copies the files directly
    // inside the good one, which is enough for a flat case. Each case_name must be new, since
    // copying over existing files throws.
    std::filesystem::copy(dir + "/good", dir + "/" + case_name);
    const std::string path = dir + "/" + case_name + "/" + file;
    // Empty contents mean that the file is removed, so this helper cannot make a case with an
    // empty file.
    if (contents.empty())
      std::filesystem::remove(path);
    else
      std::ofstream(path, std::ios::binary) << contents;
    return dir + "/" + case_name;
  };
  // Case folders where one name is a FIFO or a folder: refused, never waited on.
  const auto odd = [&](const std::string& case_name, const std::string& file, bool fifo) {
    std::filesystem::copy(dir + "/good", dir + "/" + case_name);
    const std::string path = dir + "/" + case_name + "/" + file;
    // remove() merely returns false when the name does not exist. The helper can therefore also
    // plant OUT1.bin or OUT3.bin, which a made case lacks, and turn the copy into an awkward
    // output folder.
    std::filesystem::remove(path);
    // The lambda returns a string, so a failure is recorded with EXPECT: the ASSERT macros return
    // without a value and would not compile here.
    if (fifo)
      EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    else
      std::filesystem::create_directory(path);
    return dir + "/" + case_name;
  };
  const std::string v3 = library_file("Varnholt_v3_Mex");
  const std::string good = dir + "/good", out = dir + "/out";
  struct Case {
    std::string args, message;
  };
  // The variant and odd folders are created while this table is built, before any row runs. In the
  // size rows the limit is 2^27 = 134217728 values: with N4 = 100000 and N5 = 20, the 40 million
  // values of IN2 still fit, but the 800 million of IN3 do not. With N4 = 1 and N5 = 50, IN8 alone
  // is too large, so a check of the first arrays would miss it.
  const std::vector<Case> cases = {
      {"", "usage:"},
      {"run " + v3 + " " + good, "usage:"},
      {"run " + v3 + " " + good + " " + out + " 1 2", "usage:"},
      {"frobnicate " + v3, "usage:"},
      {"run " + dir + "/none.so " + good + " " + out, "cannot load " + dir + "/none.so"},
      {"run " + good + "/dims.txt " + good + " " + out, "cannot load " + good + "/dims.txt"},
      {"run " + std::string(VARNHOLT_HOST_DIR) + "/libmx.so " + good + " " + out,
       "does not export MEXFUNCTION"},
#ifdef VARNHOLT_MEX_DIR
      {"run " + std::string(VARNHOLT_MEX_DIR) + "/Varnholt_v3_Mex.mex " + good + " " + out,
       "is not a library built for this host"},
      {"version " + std::string(VARNHOLT_MEX_DIR) + "/Varnholt_Mex.mex",
       "is not a library built for this host"},
      {"run " + std::string(VARNHOLT_OCT_DIR) + "/Varnholt_fast_Mex.oct " + good + " " + out,
       "is not a library built for this host"},
#endif
      {"run " + v3 + " " + dir + "/nowhere " + out, "case folder " + dir + "/nowhere is missing"},
      {"run " + v3 + " " + variant("nodims", "dims.txt", "") + " " + out,
       "nodims/dims.txt is missing"},
      {"run " + v3 + " " + variant("six", "dims.txt", "1 1 4 2 2 7\n") + " " + out,
       "six/dims.txt must hold exactly five numbers (N1 N2 N3 N4 N5); it holds 6"},
      {"run " + v3 + " " + variant("four", "dims.txt", "1 1 4 2\n") + " " + out,
       "must hold exactly five numbers (N1 N2 N3 N4 N5); it holds 4"},
      {"run " + v3 + " " + variant("word", "dims.txt", "1 1 4 two 2\n") + " " + out,
       "\"two\" is not a number"},
      {"run " + v3 + " " + variant("ragged", "IN3.bin", "1234567") + " " + out,
       "ragged/IN3.bin holds 7 bytes, not a whole number of float64 values"},
      {"run " + v3 + " " + good + " /dev/null/out", "cannot create the output folder /dev/null/out"},
      {"run " + library_file("Varnholt_fast_Mex") + " " + good + " " + out + " many",
       "thread count \"many\" is not a number"},
      {"make-case " + dir + "/made 1 1 4 -2 2", "extent \"-2\" is not a whole number"},
      {"make-case " + dir + "/made 1 1 4 2 1.5", "extent \"1.5\" is not a whole number"},
      {"make-case " + dir + "/made 1 1 4 100000 20", "must stay below 2^27 values"},
      {"make-case " + dir + "/made 1 0 4 1 50", "must stay below 2^27 values"},  // IN8: 50^5
      {"make-case " + dir + "/made 1 0 4 1 100", "must stay below 2^27 values"},
      {"run " + v3 + " " + odd("fifo1", "IN1.bin", true) + " " + out,
       "fifo1/IN1.bin is a FIFO, not a regular file"},
      {"run " + v3 + " " + odd("fifodims", "dims.txt", true) + " " + out,
       "fifodims/dims.txt is a FIFO, not a regular file"},
      {"run " + v3 + " " + odd("folder4", "IN4.bin", false) + " " + out,
       "folder4/IN4.bin is a directory, not a file"},
      {"run " + v3 + " " + good + " " + odd("fifoout", "OUT1.bin", true),
       "fifoout/OUT1.bin is a FIFO, not a regular file"},
      {"run " + v3 + " " + good + " " + odd("folderout", "OUT3.bin", false),
       "folderout/OUT3.bin is a directory, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mexhost " + c.args);
    // Each row expects status 1, the host's own refusal. A 2 would mean that the call had reached
    // the library and failed there.
    EXPECT_EQ(run_host(c.args, dir + "/log.txt"), 1);
    const std::string log = read_text(dir + "/log.txt");
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(log.find("OUT1 ["), std::string::npos) << log;
  }
  // Most rows share the folder out, so one look after the loop shows that none of them wrote a
  // first output. The made folder is checked through IN8, the array that breaks the limit.
  EXPECT_FALSE(std::filesystem::exists(out + "/OUT1.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/made/IN8.bin"));
  for (const char* out_dir : {"/fifoout", "/folderout"})
    for (const auto& entry : std::filesystem::directory_iterator(dir + out_dir))
      EXPECT_NE(entry.path().extension().string(), ".part") << entry.path();
}

// A run that fails leaves the outputs of the run before it as they were, and no temporary file.
TEST(MexhostCommand, AFailedRunKeepsTheEarlierOutputs) {
  const TemporaryDirectory folder;
  const std::string& dir = folder.path();
  ASSERT_EQ(run_host("make-case " + dir + "/case 1 1 4 2 2", dir + "/log.txt"), 0);
  const std::string v3 = library_file("Varnholt_v3_Mex") + " " + dir + "/case " + dir + "/out";
  ASSERT_EQ(run_host("run " + v3, dir + "/log.txt"), 0);
  std::vector<std::vector<double>> before;
  for (int k = 1; k <= 4; ++k)
    before.push_back(read_doubles(dir + "/out/OUT" + std::to_string(k) + ".bin"));
  // Eight bytes are one whole double, so the host's check for ragged files passes and the library
  // finds the shortage. That gives status 2, where 7 bytes would give 1.
  std::filesystem::resize_file(dir + "/case/IN8.bin", 8);  // too short: the library refuses it
  EXPECT_EQ(run_host("run " + v3, dir + "/log.txt"), 2);
  const auto expect_earlier_outputs = [&] {
    for (int k = 1; k <= 4; ++k) {
      const std::string file = dir + "/out/OUT" + std::to_string(k) + ".bin";
      EXPECT_TRUE(BitwiseEqual(read_doubles(file), before[k - 1])) << file;
      EXPECT_FALSE(std::filesystem::exists(file + ".part")) << file;
    }
  };
  expect_earlier_outputs();
  // A call that succeeds but whose third output cannot be moved into place (its earlier one
  // cannot be moved aside onto a folder of that name): no output changes.
  std::filesystem::resize_file(dir + "/case/IN8.bin", 2 * 16 * 8);
  // The subfolder keeps OUT3.bin.prev from being empty, so neither renaming a file onto it nor a
  // plain remove can get it out of the way.
  std::filesystem::create_directories(dir + "/out/OUT3.bin.prev/full");
  EXPECT_EQ(run_host("run " + v3, dir + "/log.txt"), 1);
  EXPECT_NE(read_text(dir + "/log.txt").find("cannot rename " + dir + "/out/OUT3.bin"),
            std::string::npos);
  expect_earlier_outputs();
  // Outputs moved aside must have returned to their own names, leaving no .prev behind. Order 3 is
  // left out because its .prev is the folder made above.
  for (int k : {1, 2, 4})
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/OUT" + std::to_string(k) + ".bin.prev"));
}

}  // namespace
}  // namespace varnholt::testing
