// The host-free part of the thirteen-input call (see thirteen_input_call.hpp).
#include "engine/thirteen_input_call.hpp"

#include <cmath>
#include <cstring>

#include "system/available_memory.hpp"
#include "kernel_common/threads.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::engine {

namespace {

using engine::fail;
using system::fits_in_memory;

// Truncation toward zero is defined only inside the signed 64-bit range.
bool truncates_to_int64(double x) {
  const double t = std::trunc(x);
  return t >= -9223372036854775808.0 && t < 9223372036854775808.0;
}

// The first element x of input k, truncated toward zero.
bool read_scalar(double x, int k, std::int64_t& n, CallError& err) {
  if (!std::isfinite(x))
    return fail(err, "MATLAB:dblmat:dimension", "Input %d must be a finite number.", k);
  if (!truncates_to_int64(x))
    return fail(err, "MATLAB:dblmat:dimension",
                "Input %d must be a finite number within the 64-bit integer range.", k);
  n = static_cast<std::int64_t>(x);
  return true;
}

bool mul(std::int64_t a, std::int64_t b, std::int64_t* r) { return !__builtin_mul_overflow(a, b, r); }

// The element count of a^k * b with its byte count inside int64, or false.
bool count(std::int64_t b, std::int64_t a, int k, std::int64_t* r) {
  std::int64_t c = b;
  for (int i = 0; i < k; ++i)
    if (!mul(c, a, &c)) return false;
  std::int64_t bytes;
  *r = c;
  return mul(c, static_cast<std::int64_t>(sizeof(double)), &bytes);
}

bool out_of_memory(std::int64_t N4, const engine::Decimal& slots, std::int64_t N5, CallError& err) {
  return fail(err, "MATLAB:dblmat:outOfMemory",
              "Not enough memory for N4 = %lld, N1 + N2 = %s, N5 = %lld.",
              static_cast<long long>(N4), slots.text, static_cast<long long>(N5));
}

bool make_extents(ThirteenInputCall& e, CallError& err) {
  const std::int64_t N1 = e.dims[0], N2 = e.dims[1];
  static_cast<CallFrame&>(e) = read_call(N1, N2, e.dims[2], e.dims[3], e.dims[4]);
  // A sum past the top of the int64 range is too many slots; one below it is negative, hence
  // no slot (as read_call counts it), like any other negative count.
  std::int64_t slots;
  if (__builtin_add_overflow(N1, N2, &slots) && N1 > 0)
    return out_of_memory(e.N4, engine::decimal(__int128{N1} + N2), e.N5, err);

  bool fits = true;
  for (int k = 1; k <= 4; ++k) {
    fits = fits && count(e.N4, e.N5, k, &e.in_count[k - 1]);
    std::int64_t rows_and_slots = 0;
    fits = fits && mul(e.N4, e.slots, &rows_and_slots) &&
           count(rows_and_slots, e.N5, k, &e.out_count[k - 1]);
    const bool transition_read = e.has_steps() && k <= e.order;
    e.in_count[3 + k] = 0;
    if (transition_read) fits = fits && count(1, e.N5, k + 1, &e.in_count[3 + k]);
  }
  std::int64_t workspace_vector;  // the longest scratch vector an exact kernel keeps, N5^4
  if (e.has_steps()) fits = fits && count(1, e.N5, 4, &workspace_vector);
  // The four outputs, written in full by every call, must fit the memory left.
  __int128 output_bytes = 0;
  for (int k = 0; k < 4 && fits; ++k)
    output_bytes += __int128{8} * e.out_count[k];
  fits = fits && fits_in_memory(output_bytes);
  if (!fits) return out_of_memory(e.N4, engine::decimal(e.slots), e.N5, err);
  return true;
}

}  // namespace

bool check_input_count(std::int64_t nrhs, bool takes_threads, CallError& err) {
  if (!takes_threads && nrhs != kLibraryCallInputs)
    return fail(err, "MATLAB:dblmat:nInput", "13 input required.");
  if (takes_threads && nrhs != kLibraryCallInputs && nrhs != kLibraryCallInputs + 1)
    return fail(err, "MATLAB:dblmat:nInput", "13 or 14 inputs required.");
  return true;
}

void input_type_error(int k, CallError& err) {
  fail(err, "MATLAB:dblmat:inputType", "Input %d must be a real double array.", k);
}

bool plan_thirteen_input_call(const double first[5], ThirteenInputCall& c, CallError& err) {
  c = ThirteenInputCall{};
  for (int k = 0; k < 5; ++k)
    if (!read_scalar(first[k], kFirstDimensionInput + k, c.dims[k], err)) return false;
  return make_extents(c, err);
}

bool check_input_sizes(const std::int64_t held[8], const ThirteenInputCall& c, CallError& err) {
  for (int k = 1; k <= 8; ++k)
    if (held[k - 1] < c.in_count[k - 1])
      return fail(err, "MATLAB:dblmat:inputSize",
                  "Input %d must hold at least %lld elements; it holds %lld.", k,
                  static_cast<long long>(c.in_count[k - 1]),
                  static_cast<long long>(held[k - 1]));
  return true;
}

bool read_thread_count(double first, int& threads, CallError& err) {
  std::int64_t n = 0;
  if (!read_scalar(first, kLibraryCallInputs + 1, n, err)) return false;
  threads = named_threads(static_cast<double>(n));
  return true;
}

void out_of_memory_error(const ThirteenInputCall& c, CallError& err) {
  out_of_memory(c.N4, engine::decimal(c.slots), c.N5, err);
}

void zero_uncomputed_orders(const ThirteenInputCall& c, double* const out[4]) {
  const std::int64_t first = c.dims[1] == 1 ? 1 : 0;
  if (c.N4 == 0 || c.slots <= first) return;
  const std::size_t run = sizeof(double) * static_cast<std::size_t>(c.N4 * (c.slots - first));
  // A poll of the host after every 32 MB or so: these zeros may take seconds.
  constexpr std::size_t kBytesPerPoll = std::size_t{1} << 25;
  std::size_t since_poll = 0;
  std::int64_t columns = 1;
  for (int k = 1; k <= kLibraryCallOutputs; ++k) {
    columns *= c.N5;
    if (k <= c.order) continue;
    for (std::int64_t p = 0; p < columns; ++p) {
      std::memset(out[k - 1] + (p * c.slots + first) * c.N4, 0, run);
      since_poll += run;
      if (since_poll >= kBytesPerPoll) {
        poll_interrupt();
        since_poll = 0;
      }
    }
  }
}

void run_library_kernel(MomentKernelFn* kernel, double* const out[4], const double* const in[8],
                        const ThirteenInputCall& c) {
  kernel(out[0], out[1], out[2], out[3], in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7],
         c.dims[0], c.dims[1], c.dims[2], c.dims[3], c.dims[4]);
}

void run_library_kernel(ThreadedKernelFn* kernel, int threads, double* const out[4],
                        const double* const in[8], const ThirteenInputCall& c) {
  kernel(out[0], out[1], out[2], out[3], in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7],
         c.dims[0], c.dims[1], c.dims[2], c.dims[3], c.dims[4], threads);
}

}  // namespace varnholt::engine
