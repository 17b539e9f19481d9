// What a call does to and needs from its surroundings: "tmp.txt" in the working directory, and
// other threads calling at the same time.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "gateway/gateway.hpp"
#include "tests/gateway/host_call.hpp"
#include "tests/support/temporary_directory.hpp"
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
  const TemporaryDirectory dir;
  WorkingDirectory cwd(dir.path());
  call_outputs("Varnholt_v3_Mex");
  struct stat st;
  ASSERT_EQ(stat("tmp.txt", &st), 0);
  EXPECT_EQ(st.st_size, 0);
  { std::ofstream("tmp.txt") << "kept\n"; }
  call_outputs("Varnholt_v3_Mex");
  EXPECT_EQ(contents("tmp.txt"), "kept\n");
}

TEST(ScratchFile, LegacyLibraryDoesNotCreateIt) {
  const TemporaryDirectory dir;
  WorkingDirectory cwd(dir.path());
  call_outputs("Varnholt_Mex");
  EXPECT_NE(access("tmp.txt", F_OK), 0);
}

// When "tmp.txt" cannot be had the call still returns its results, unchanged.
TEST(ScratchFile, CallSucceedsWhereTheFileCannotBeCreated) {
  const auto expected = call_outputs("Varnholt_v3_Mex");
  const TemporaryDirectory folder_with_directory, read_only_folder;
  const std::string with_directory = folder_with_directory.path();
  ASSERT_EQ(mkdir((with_directory + "/tmp.txt").c_str(), 0755), 0);
  // Root may write into a read-only directory; /proc takes no new files from anyone.
  std::string read_only = read_only_folder.path();
  ASSERT_EQ(chmod(read_only.c_str(), 0555), 0);
  if (geteuid() == 0) read_only = "/proc";
  for (const std::string& dir : {with_directory, read_only}) {
    WorkingDirectory cwd(dir);
    const auto got = call_outputs("Varnholt_v3_Mex");
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(BitwiseEqual(got[k], expected[k])) << dir;
  }
}

// Runs body in a child process that is ended after the given seconds, so that a call that hangs
// fails its test instead of stalling it. The child's exit status, or minus the signal that ended
// it (SIGALRM: the time ran out).
int run_in_child(const std::function<int()>& body, unsigned seconds) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    _exit(body());
  }
  if (pid < 0) return -1000;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1001;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
  close(fd);
}

mode_t type_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Whatever entry is already called "tmp.txt" is left as it is, and nothing is created through
// it: the call neither waits on a FIFO or socket nor follows a link. Each call runs in a child
// with a time limit.
TEST(ScratchFile, AnExistingEntryIsNeitherOpenedNorFollowed) {
  const auto expected = call_outputs("Varnholt_v3_Mex");
  struct Case {
    const char* what;
    std::function<void(const std::string& entry, const std::string& target)> make;
    mode_t target_type;  // what is at the link's target afterwards, 0 for nothing
  } cases[] = {
      {"FIFO", [](const std::string& e, const std::string&) { ASSERT_EQ(mkfifo(e.c_str(), 0644), 0); }, 0},
      {"socket", [](const std::string& e, const std::string&) { make_socket(e); }, 0},
      {"dangling link",
       [](const std::string& e, const std::string& t) { ASSERT_EQ(symlink(t.c_str(), e.c_str()), 0); }, 0},
      {"link to a file",
       [](const std::string& e, const std::string& t) {
         std::ofstream(t) << "kept\n";
         ASSERT_EQ(symlink(t.c_str(), e.c_str()), 0);
       },
       S_IFREG},
      {"link to a FIFO",
       [](const std::string& e, const std::string& t) {
         ASSERT_EQ(mkfifo(t.c_str(), 0644), 0);
         ASSERT_EQ(symlink(t.c_str(), e.c_str()), 0);
       },
       S_IFIFO},
  };
  standin::MexLibrary mex(library_file("Varnholt_v3_Mex"));
  for (const Case& c : cases) {
    const TemporaryDirectory folder, target_folder;
    const std::string dir = folder.path(), entry = dir + "/tmp.txt";
    const std::string target = target_folder.path() + "/target";
    c.make(entry, target);
    const mode_t entry_type = type_of(entry);
    const int status = run_in_child(
        [&] {
          if (chdir(dir.c_str()) != 0) return 3;
          standin::CallResult r = mex.call(4, host_call(problem()).handles());
          if (!r.ok) return 1;
          for (std::size_t k = 0; k < expected.size(); ++k)
            if (!BitwiseEqual(standin::values_of(r.outputs[k].get()), expected[k])) return 2;
          return 0;
        },
        30);
    EXPECT_EQ(status, 0) << c.what << (status == -SIGALRM ? ": the call did not return" : "");
    EXPECT_EQ(type_of(entry), entry_type) << c.what;
    EXPECT_EQ(type_of(target), c.target_type) << c.what;
    if (c.target_type == S_IFREG) {
      EXPECT_EQ(contents(target), "kept\n");
    }
  }
}

// Bytes of address space the process holds now.
std::int64_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::int64_t kib = 0;
  while (status >> key)
    if (key == "VmSize:" && status >> kib) break;
  return kib * 1024;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerReservesAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerReservesAddressSpace = true;
#else
constexpr bool kSanitizerReservesAddressSpace = false;
#endif
#else
constexpr bool kSanitizerReservesAddressSpace = false;
#endif

// The fast kernel with many threads keeps no allocator arena per thread after the call, and with
// little address space left it runs on the threads it can start and the workspaces it can get:
// it gives the bits of a one-thread call for any thread count asked. The outputs live in memory
// shared with the child, mapped before its limit is set.
TEST(AddressSpace, ManyThreadsKeepNoArenasAndALimitedCallGivesTheOneThreadBits) {
  if (kSanitizerReservesAddressSpace) GTEST_SKIP() << "the sanitizer reserves the address space";
  const Dims d{2, 1, 4, 2048, 6};
  const Problem p = random_problem(d, 42, true, 0.5);
  std::vector<double> want[4];
  std::size_t at[5] = {0};
  for (int k = 1; k <= 4; ++k) {
    want[k - 1].assign(static_cast<std::size_t>(d.rows() * d.slots() * power(d, k)), 0.0);
    at[k] = at[k - 1] + want[k - 1].size();
  }
  auto call = [&](double* const out[4], int threads) {
    fast::MOMENTKERNEL(out[0], out[1], out[2], out[3], p.in[0].data(), p.in[1].data(),
                       p.in[2].data(), p.in[3].data(), p.in[4].data(), p.in[5].data(),
                       p.in[6].data(), p.in[7].data(), d.N1, d.N2, d.N3, d.N4, d.N5, threads);
  };
  double* const want_out[4] = {want[0].data(), want[1].data(), want[2].data(), want[3].data()};
  call(want_out, 1);
  const std::size_t bytes = sizeof(double) * at[4];
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  double* const shared = static_cast<double*>(map);
  double* const out[4] = {shared + at[0], shared + at[1], shared + at[2], shared + at[3]};
  // Thread stacks the C library caches (up to 40 MiB with glibc) may stay; an arena per thread
  // (64 MiB each) may not.
  constexpr std::int64_t kMayStay = std::int64_t{128} << 20;
  // Room for the call's own buffers and a few thread stacks, not for an arena per thread.
  constexpr std::int64_t kHeadroom = std::int64_t{160} << 20;
  const char* const failures[] = {"", "out of memory without a limit", "arenas kept",
                                  "cannot set the limit", "out of memory under the limit"};
  for (int threads : {1, 64, 256}) {
    const int status = run_in_child(
        [&] {
          bool limited = false;
          try {
            const std::int64_t before = address_space_in_use();
            call(out, threads);
            if (address_space_in_use() - before > kMayStay) return 2;
            std::memset(shared, 0, bytes);
            const rlim_t limit = static_cast<rlim_t>(address_space_in_use() + kHeadroom);
            const rlimit r{limit, limit};
            if (setrlimit(RLIMIT_AS, &r) != 0) return 3;
            limited = true;
            call(out, threads);
            return 0;
          } catch (const std::bad_alloc&) {
            return limited ? 4 : 1;
          }
        },
        120);
    EXPECT_EQ(status, 0) << threads << " threads: "
                         << (status >= 0 && status <= 4 ? failures[status] : "ended by a signal");
    for (int k = 1; k <= 4; ++k)
      EXPECT_TRUE(BitwiseEqual(std::vector<double>(out[k - 1], out[k - 1] + want[k - 1].size()),
                               want[k - 1]))
          << threads << " threads, OUT" << k;
  }
  munmap(map, bytes);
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
          gateway::run_entry([&] { gateway::run_mexfunction(*nlhs, plhs, *nrhs, prhs, kernel); });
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
        gateway::run_entry([&] {
          gateway::run_mexfunction_threaded(*nlhs, plhs, *nrhs, prhs, &fast::MOMENTKERNEL);
        });
      },
      4, call.handles());
  EXPECT_FALSE(r.ok);
  EXPECT_LT(t_polls_left, 0) << "the kernel never polled";
  EXPECT_EQ(standin::live_arrays(), live);
}

}  // namespace
}  // namespace varnholt::testing
