// host_call_time LIBRARY_FILE CASE_DIR [THREADS] [CALLS]
// The time of one call of a library through the stand-in host, as a MATLAB session would make
// it: the case's inputs made once, then CALLS calls (default 9) after one that is not counted;
// prints the median and the fastest in seconds. THREADS is input 14 (Varnholt_fast_Mex only;
// "-" for none). Built for Linux (build/bin) and Windows (build/win64/host), so that
// bench/windows_vs_linux.sh can set the two side by side.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "standin/case_folder.hpp"
#include "standin/mex_host.hpp"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: host_call_time LIBRARY_FILE CASE_DIR [THREADS|-] [CALLS]\n");
    return 1;
  }
  try {
    const standin::MexLibrary library(argv[1]);
    const standin::StoredCase stored = standin::read_case(argv[2]);
    std::vector<standin::Array> owned;
    for (const auto& v : stored.inputs)
      owned.push_back(standin::make_double({static_cast<std::int64_t>(v.size()), 1}, v));
    for (double s : stored.scalars) owned.push_back(standin::make_scalar(s));
    if (argc >= 4 && std::string(argv[3]) != "-")
      owned.push_back(standin::make_scalar(std::atof(argv[3])));
    const int calls = argc == 5 ? std::max(1, std::atoi(argv[4])) : 9;
    std::vector<MxArray*> inputs;
    for (auto& a : owned) inputs.push_back(a.get());

    std::vector<double> seconds;
    for (int i = 0; i <= calls; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const standin::CallResult r = library.call(4, inputs);
      const auto end = std::chrono::steady_clock::now();
      if (!r.ok) {
        std::printf("error %s: %s\n", r.error_id.c_str(), r.error_message.c_str());
        return 2;
      }
      if (i > 0) seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median %.6f min %.6f\n", seconds[seconds.size() / 2], seconds.front());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "host_call_time: %s\n", e.what());
    return 1;
  }
  return 0;
}
