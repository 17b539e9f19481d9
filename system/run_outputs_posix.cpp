#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "system/run_outputs.hpp"

namespace varnholt::system {

namespace {

// The files to remove, as fixed buffers: the handler may only call async-signal-safe routines.
constexpr int kMaxFiles = 8;
constexpr std::size_t kMaxName = 4096;
char g_files[kMaxFiles][kMaxName];
volatile sig_atomic_t g_count = 0;

extern "C" void remove_and_die(int signal_number) {
  for (int i = 0; i < g_count; ++i) unlink(g_files[i]);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(signal_number, &dfl, nullptr);
  raise(signal_number);
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void remove_on_interrupt(const std::vector<std::string>& files) {
  g_count = 0;
  int n = 0;
  for (const std::string& f : files)
    if (n < kMaxFiles && f.size() < kMaxName) std::memcpy(g_files[n++], f.c_str(), f.size() + 1);
  g_count = n;
  struct sigaction action {};
  action.sa_handler = remove_and_die;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

// unlink removes an open file too: nothing to wait for.
WritingOutputs::WritingOutputs() = default;
WritingOutputs::~WritingOutputs() = default;

}  // namespace varnholt::system
