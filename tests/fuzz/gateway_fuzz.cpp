// Fuzz target: drives the entry layer of either library through the stand-in platform with
// random counts, classes, shapes, element counts and dimension values. Any crash, sanitizer
// report, leaked array or changed input is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gateway/gateway.hpp"
#include "platform/mex_host.hpp"
#include "varnholt/fast_kernel.hpp"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  double raw_double() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

// Dimension values worth trying: invalid, huge (whatever they multiply stays far beyond memory),
// negative, fractional, zero, small.
const double kDimensions[] = {__builtin_nan(""), __builtin_inf(), -__builtin_inf(), 1e300,
                              -1e300, 0x1p63, -0x1p63, -0x1p64, 9.2e18, 4.6e18, 1e17, -9e18,
                              -3, -1, -0.5, 0, 0.3, 0.99, 1, 1.5, 2, 2.9, 3, 4, 5, 7};

standin::Array random_array(Bytes& in, bool dimension) {
  const std::uint8_t kind = in.byte();
  std::int32_t classid = standin::kDoubleClass;
  bool complex = false, sparse = false;
  if (kind >= 224) classid = static_cast<std::int32_t>(kind % 16);  // any class id, unknown too
  else if (kind >= 216) complex = true;
  else if (kind >= 208) sparse = true;
  std::int64_t n;
  if (dimension) n = in.byte() % 8 == 0 ? in.byte() % 3 : 1;
  else n = in.byte() % 4 == 0 ? in.byte() * 4 : in.byte() % 40;
  standin::Array a(standin::create_array(classid, {n, 1}, complex, sparse));
  if (classid != standin::kDoubleClass) return a;
  double* d = static_cast<double*>(standin::data_of(a.get()));
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint8_t pick = in.byte();
    if (dimension) {
      d[i] = pick < 200 ? kDimensions[pick % (sizeof kDimensions / sizeof *kDimensions)]
                        : (pick - 228) / 8.0;
    } else {
      d[i] = pick < 16 ? in.raw_double() : (pick - 128) / 64.0;
    }
  }
  return a;
}

// Two threads whatever the size of the call, so that the team's split is fuzzed on every call.
int two_threads_always(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
  return 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const int library = in.byte() % 3;  // current, legacy, fast (threaded, up to 14 inputs)
  const std::uint8_t counts = in.byte();
  const std::int64_t nlhs = counts % 6;
  const int nrhs = (counts >> 3) % 8 == 0 ? 12 + (counts >> 6) % 3 : 13;

  std::vector<standin::Array> owned;
  for (int k = 1; k <= nrhs; ++k) owned.push_back(random_array(in, k >= 9));
  std::vector<MxArray*> inputs;
  std::vector<std::vector<double>> values;
  for (auto& a : owned) {
    inputs.push_back(a.get());
    values.push_back(standin::class_of(a.get()) == standin::kDoubleClass ? standin::values_of(a.get())
                                                                       : std::vector<double>{});
  }

  const std::int64_t live = standin::live_arrays();
  varnholt::MomentKernelFn* kernel =
      library == 0 ? &varnholt::current::MOMENTKERNEL : &varnholt::legacy::MOMENTKERNEL;
  standin::CallResult r = standin::call_in_frame(
      [kernel, library](const std::int64_t* l, MxArray** plhs, const std::int64_t* n,
                        MxArray* const* prhs) {
        if (library == 2)
          varnholt::gateway::run_mexfunction_threaded(*l, plhs, *n, prhs,
                                                      &varnholt::fast::MOMENTKERNEL,
                                                      &two_threads_always);
        else
          varnholt::gateway::run_mexfunction(*l, plhs, *n, prhs, kernel);
      },
      nlhs, inputs);
  const std::int64_t handed_back = static_cast<std::int64_t>(r.outputs.size());
  if (standin::live_arrays() != live + handed_back) std::abort();
  r.outputs.clear();
  if (standin::live_arrays() != live) std::abort();
  for (std::size_t k = 0; k < owned.size(); ++k) {
    if (values[k].empty()) continue;
    if (std::memcmp(values[k].data(), standin::data_of(owned[k].get()),
                    values[k].size() * sizeof(double)) != 0)
      std::abort();
  }
  return 0;
}
