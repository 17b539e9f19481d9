// The host as a command: a stored case in, the outputs as raw files out, errors as a line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/gateway/host_call.hpp"

namespace varnholt::testing {
namespace {

void write_doubles(const std::string& file, const std::vector<double>& v) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 8));
}

std::vector<double> read_doubles(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> v(bytes.size() / 8);
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 8);
  return v;
}

std::string make_case(const Problem& p, const std::string& dims_line) {
  char name[] = "/tmp/varnholt-case-XXXXXX";
  const std::string dir = mkdtemp(name);
  std::ofstream(dir + "/dims.txt") << dims_line << "\n";
  for (int k = 1; k <= 8; ++k) write_doubles(dir + "/IN" + std::to_string(k) + ".bin", p.in[k - 1]);
  return dir;
}

int run_host(const std::string& args, const std::string& log) {
  const std::string command = std::string(VARNHOLT_BIN_DIR) + "/mexhost " + args + " > " + log;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MexhostCommand, RunWritesTheOutputsOfOneCall) {
  const Problem p = random_problem(Dims{2, 1, 4, 3, 2}, 50, false);
  const std::string dir = make_case(p, "2.5 1 4.9 3 2");
  ASSERT_EQ(run_host("run " + library_file("Varnholt_v3_Mex") + " " + dir + " " + dir,
                     dir + "/log.txt"),
            0);
  const Outputs direct = run_kernel(&current::MOMENTKERNEL, p);
  for (int k = 1; k <= 4; ++k)
    EXPECT_TRUE(BitwiseEqual(read_doubles(dir + "/OUT" + std::to_string(k) + ".bin"),
                             direct.out[k - 1]))
        << "OUT" << k;
  std::ifstream log(dir + "/log.txt");
  std::string first;
  std::getline(log, first);
  EXPECT_EQ(first, "OUT1 [3 3 2]");
}

TEST(MexhostCommand, ErrorsArePrintedWithTheirIdentifier) {
  Problem p = random_problem(Dims{1, 0, 4, 2, 2}, 51, false);
  p.in[7].resize(5);
  const std::string dir = make_case(p, "1 0 4 2 2");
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
  const std::string log = "/tmp/varnholt-version-" + std::to_string(getpid()) + ".txt";
  ASSERT_EQ(run_host("version " + library_file("Varnholt_Mex"), log), 0);
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "builtByRelease 0x0002019A\ntargetApiVersion 0x07300000\n");
}

}  // namespace
}  // namespace varnholt::testing
