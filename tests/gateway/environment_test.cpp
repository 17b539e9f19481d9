// What a call does to and needs from its surroundings: "tmp.txt" in the working directory, and
// other threads calling at the same time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "gateway/gateway.hpp"
#include "tests/gateway/host_call.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::testing {
namespace {

// Runs the body with the working directory changed, and changes it back.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) {
    char buf[4096];
    saved_ = getcwd(buf, sizeof buf) ? buf : ".";
    EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
  }
  ~WorkingDirectory() { EXPECT_EQ(chdir(saved_.c_str()), 0); }

 private:
  std::string saved_;
};

std::string fresh_directory() {
  char name[] = "/tmp/varnholt-cwd-XXXXXX";
  const char* dir = mkdtemp(name);
  EXPECT_NE(dir, nullptr);
  return dir ? dir : "/tmp";
}

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const Problem& problem() {
  static const Problem p = random_problem(Dims{2, 1, 4, 3, 2}, 21, false);
  return p;
}

std::vector<std::vector<double>> call_outputs(const char* library) {
  standin::MexLibrary mex(library_file(library));
  standin::CallResult r = mex.call(4, host_call(problem()).handles());
  EXPECT_TRUE(r.ok) << r.error_message;
  std::vector<std::vector<double>> out;
  for (auto& a : r.outputs) out.push_back(standin::values_of(a.get()));
  return out;
}

TEST(ScratchFile, CurrentLibraryCreatesItEmptyAndLeavesContentAlone) {
  const std::string dir = fresh_directory();
  WorkingDirectory cwd(dir);
  call_outputs("Varnholt_v3_Mex");
  struct stat st;
  ASSERT_EQ(stat("tmp.txt", &st), 0);
  EXPECT_EQ(st.st_size, 0);
  { std::ofstream("tmp.txt") << "kept\n"; }
  call_outputs("Varnholt_v3_Mex");
  EXPECT_EQ(contents("tmp.txt"), "kept\n");
}

TEST(ScratchFile, LegacyLibraryDoesNotCreateIt) {
  WorkingDirectory cwd(fresh_directory());
  call_outputs("Varnholt_Mex");
  EXPECT_NE(access("tmp.txt", F_OK), 0);
}

// When "tmp.txt" cannot be had the call still returns its results, unchanged.
TEST(ScratchFile, CallSucceedsWhereTheFileCannotBeCreated) {
  const auto expected = call_outputs("Varnholt_v3_Mex");
  const std::string with_directory = fresh_directory();
  ASSERT_EQ(mkdir((with_directory + "/tmp.txt").c_str(), 0755), 0);
  // Root may write into a read-only directory; /proc takes no new files from anyone.
  std::string read_only = fresh_directory();
  ASSERT_EQ(chmod(read_only.c_str(), 0555), 0);
  if (geteuid() == 0) read_only = "/proc";
  for (const std::string& dir : {with_directory, read_only}) {
    WorkingDirectory cwd(dir);
    const auto got = call_outputs("Varnholt_v3_Mex");
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(BitwiseEqual(got[k], expected[k])) << dir;
  }
}

// No state is shared between calls: calls from several threads at once give the results of
// calls one after the other.
TEST(Concurrency, SimultaneousCallsGiveSequentialResults) {
  for (const char* library : {"Varnholt_v3_Mex", "Varnholt_Mex"}) {
    standin::MexLibrary mex(library_file(library));
    std::vector<Problem> problems;
    std::vector<std::vector<double>> sequential;
    for (int i = 0; i < 6; ++i) {
      problems.push_back(random_problem(Dims{3, 0, 4, 5, 3}, 30 + i, false));
      standin::CallResult r = mex.call(4, host_call(problems.back()).handles());
      ASSERT_TRUE(r.ok);
      sequential.push_back(standin::values_of(r.outputs[3].get()));
    }
    std::vector<std::vector<double>> parallel(problems.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < problems.size(); ++i)
      threads.emplace_back([&, i] {
        HostCall call = host_call(problems[i]);
        standin::CallResult r = mex.call(4, call.handles());
        if (r.ok) parallel[i] = standin::values_of(r.outputs[3].get());
      });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_TRUE(BitwiseEqual(parallel[i], sequential[i])) << library << " call " << i;
  }
}

// A host's interrupt abandons the call by throwing from the poll routine: the exception reaches
// the host, the outputs are destroyed with the call frame and the workspace with the kernel's
// frames (the sanitizer run shows no leak), and the next call works.
struct Interrupted : std::exception {};
thread_local int t_polls_left = 0;
void interrupt_after_some_polls() {
  if (--t_polls_left < 0) throw Interrupted();
}

TEST(Interrupt, PollThatThrowsAbandonsTheCallAndLeavesNothingBehind) {
  const Problem p = random_problem(Dims{6, 0, 4, 3, 3}, 40, false);
  for (MomentKernelFn* kernel : {&current::MOMENTKERNEL, &legacy::MOMENTKERNEL}) {
    HostCall call = host_call(p);
    const std::int64_t live = standin::live_arrays();
    t_polls_left = 2;
    InterruptPollScope interruptible(&interrupt_after_some_polls);
    const standin::CallResult r = standin::call_in_frame(
        [kernel](const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
                 MxArray* const* prhs) {
          gateway::run_mexfunction(*nlhs, plhs, *nrhs, prhs, kernel);
        },
        4, call.handles());
    EXPECT_FALSE(r.ok);
    EXPECT_LT(t_polls_left, 0) << "the kernel never polled";
    EXPECT_EQ(standin::live_arrays(), live);
  }
  standin::MexLibrary mex(library_file("Varnholt_v3_Mex"));
  EXPECT_TRUE(mex.call(1, host_call(p).handles()).ok);
}

// The threaded kernel polls on the calling thread; its other threads stop and are joined before
// the interrupt reaches the host.
TEST(Interrupt, ThreadedKernelStopsEveryThreadAndRethrowsOnTheCaller) {
  const Problem p = random_problem(Dims{6, 0, 4, 23, 3}, 41, true);
  HostCall call = host_call(p);
  call.inputs.push_back(standin::make_scalar(4));
  const std::int64_t live = standin::live_arrays();
  t_polls_left = 3;
  InterruptPollScope interruptible(&interrupt_after_some_polls);
  const standin::CallResult r = standin::call_in_frame(
      [](const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
         MxArray* const* prhs) {
        gateway::run_mexfunction_threaded(*nlhs, plhs, *nrhs, prhs, &fast::MOMENTKERNEL, 4);
      },
      4, call.handles());
  EXPECT_FALSE(r.ok);
  EXPECT_LT(t_polls_left, 0) << "the kernel never polled";
  EXPECT_EQ(standin::live_arrays(), live);
}

}  // namespace
}  // namespace varnholt::testing
