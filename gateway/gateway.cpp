// MEXFUNCTION, step by step: the two count checks, the input checks, the dimensions, the extents,
// the input sizes, the four outputs, the kernel call, the handles handed back. Every check comes
// before any output is created, so an error never leaves a resource of ours behind.
#include "gateway/gateway.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "gateway/available_memory.hpp"
#include "kernel_common/call_frame.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::gateway {

namespace {

constexpr int kInputs = 13;
constexpr int kOutputs = 4;
constexpr int kFirstScalar = 9;  // inputs 9..13 are N1..N5

// Messages are formatted into a buffer on the stack: the platform's error call may leave by a
// long jump that runs no destructor, so nothing on the heap may be live when it is made.
[[noreturn]] __attribute__((format(printf, 2, 3))) void raise(const char* id, const char* format,
                                                               ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::size_t length = n < 0 ? 0 : std::min<std::size_t>(n, sizeof text - 1);
  MEXERRMSGIDANDTXT(id, text, std::strlen(id), length);
}

void check_input_types(MxArray* const* prhs, std::int64_t count) {
  for (int k = 1; k <= count; ++k) {
    MxArray* const* a = &prhs[k - 1];
    if (!MXISDOUBLE(a) || MXISCOMPLEX(a) || MXISSPARSE(a))
      raise("MATLAB:dblmat:inputType", "Input %d must be a real double array.", k);
  }
}

// Truncation toward zero is defined only inside the signed 64-bit range.
bool truncates_to_int64(double x) {
  const double t = std::trunc(x);
  return t >= -9223372036854775808.0 && t < 9223372036854775808.0;
}

// The first element of input k, truncated toward zero.
std::int64_t read_scalar(MxArray* const* prhs, int k) {
  MxArray* const* a = &prhs[k - 1];
  const double x = MXGETNUMBEROFELEMENTS(a) >= 1 ? MXGETPR(a)[0] : NAN;
  if (!std::isfinite(x)) raise("MATLAB:dblmat:dimension", "Input %d must be a finite number.", k);
  if (!truncates_to_int64(x))
    raise("MATLAB:dblmat:dimension",
          "Input %d must be a finite number within the 64-bit integer range.", k);
  return static_cast<std::int64_t>(x);
}

void read_dimensions(MxArray* const* prhs, std::int64_t dims[5]) {
  for (int k = kFirstScalar; k <= kInputs; ++k) dims[k - kFirstScalar] = read_scalar(prhs, k);
}

// The optional thread count: a number as the dimensions are; below 1 (or missing, 0) leaves
// the choice to the library, and more threads than kMaxThreads are not started.
constexpr int kMaxThreads = 256;

int read_thread_count(MxArray* const* prhs) {
  const std::int64_t n = read_scalar(prhs, kInputs + 1);
  if (n < 1) return 0;
  return n > kMaxThreads ? kMaxThreads : static_cast<int>(n);
}

// The call as the kernels read it, and the element counts it needs.
struct Extents : CallFrame {
  std::int64_t in_count[8];
  std::int64_t out_count[4];
};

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

// Decimal digits of a + b, exact even where the sum leaves the signed 64-bit range.
struct Digits {
  char text[48];
};

Digits exact_sum(std::int64_t a, std::int64_t b) {
  __int128 sum = static_cast<__int128>(a) + b;
  const bool negative = sum < 0;
  unsigned __int128 m = negative ? -static_cast<unsigned __int128>(sum) : sum;
  char reversed[48];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  Digits d;
  int i = 0;
  if (negative) d.text[i++] = '-';
  while (n > 0) d.text[i++] = reversed[--n];
  d.text[i] = '\0';
  return d;
}

[[noreturn]] void raise_out_of_memory(std::int64_t N4, const Digits& slots, std::int64_t N5) {
  raise("MATLAB:dblmat:outOfMemory", "Not enough memory for N4 = %lld, N1 + N2 = %s, N5 = %lld.",
        static_cast<long long>(N4), slots.text, static_cast<long long>(N5));
}

Extents make_extents(const std::int64_t dims[5]) {
  const std::int64_t N1 = dims[0], N2 = dims[1];
  Extents e{read_call(N1, N2, dims[2], dims[3], dims[4]), {}, {}};
  // A sum past the top of the int64 range is too many slots; one below it is negative, hence
  // no slot (as read_call counts it), like any other negative count.
  std::int64_t slots;
  if (__builtin_add_overflow(N1, N2, &slots) && N1 > 0)
    raise_out_of_memory(e.N4, exact_sum(N1, N2), e.N5);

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
  if (!fits) raise_out_of_memory(e.N4, exact_sum(e.slots, 0), e.N5);
  return e;
}

void check_input_sizes(MxArray* const* prhs, const Extents& e) {
  for (int k = 1; k <= 8; ++k) {
    const std::int64_t held = MXGETNUMBEROFELEMENTS(&prhs[k - 1]);
    const std::int64_t needed = e.in_count[k - 1];
    if (held < needed)
      raise("MATLAB:dblmat:inputSize", "Input %d must hold at least %lld elements; it holds %lld.",
            k, static_cast<long long>(needed), static_cast<long long>(held));
  }
}

// Outputs are created uninitialised: the kernel writes every element but those that
// zero_uncomputed_orders writes.
MxArray* create_output(int k, const Extents& e, std::int32_t classid) {
  std::int64_t dims[6] = {e.N4, e.slots, e.N5, e.N5, e.N5, e.N5};
  const std::int64_t ndim = k + 2;
  const std::int32_t real = 0;
#if defined(VARNHOLT_ZEROED_CREATION_ONLY)
  return MXCREATENUMERICARRAY730(&ndim, dims, &classid, &real);
#else
  return MXCREATEUNINITNUMERICARRAY730(&ndim, dims, &classid, &real);
#endif
}

// Every kernel writes every slot of the orders it computes, and slot 1 of every order when
// N2 == 1 (the initial arrays); the other slots of the orders above N3 are zero.
void zero_uncomputed_orders(const std::int64_t dims[5], const Extents& e, double* const out[4]) {
  const std::int64_t first = dims[1] == 1 ? 1 : 0;
  if (e.N4 == 0 || e.slots <= first) return;
  const std::size_t run = sizeof(double) * static_cast<std::size_t>(e.N4 * (e.slots - first));
  // A poll of the host after every 32 MB or so: these zeros may take seconds.
  constexpr std::size_t kBytesPerPoll = std::size_t{1} << 25;
  std::size_t since_poll = 0;
  std::int64_t columns = 1;
  for (int k = 1; k <= kOutputs; ++k) {
    columns *= e.N5;
    if (k <= e.order) continue;
    for (std::int64_t p = 0; p < columns; ++p) {
      std::memset(out[k - 1] + (p * e.slots + first) * e.N4, 0, run);
      since_poll += run;
      if (since_poll >= kBytesPerPoll) {
        poll_interrupt();
        since_poll = 0;
      }
    }
  }
}


// Everything of a call up to the kernel: the checks, the dimensions, the outputs, the data.
struct PreparedCall {
  std::int64_t dims[5];  // N1..N5 as truncated
  Extents e;
  MxArray* out[kOutputs];
  double* out_data[kOutputs];
  const double* in[8];
};

void prepare(std::int64_t nrhs_checked_inputs, MxArray* const* prhs, PreparedCall& c) {
  check_input_types(prhs, nrhs_checked_inputs);
  read_dimensions(prhs, c.dims);
  c.e = make_extents(c.dims);
  check_input_sizes(prhs, c.e);

  const std::int32_t double_class = MXCLASSIDFROMCLASSNAME("double", 6);
  for (int k = 1; k <= kOutputs; ++k) {
    c.out[k - 1] = create_output(k, c.e, double_class);
    c.out_data[k - 1] = MXGETPR(&c.out[k - 1]);
  }
  zero_uncomputed_orders(c.dims, c.e, c.out_data);
  for (int k = 1; k <= 8; ++k) c.in[k - 1] = MXGETPR(&prhs[k - 1]);
}

// Runs the kernel; a workspace it cannot allocate becomes the out-of-memory error, raised once
// the kernel's frames (and with them its workspace) are gone.
template <typename Kernel>
void run_kernel(const Kernel& kernel, const PreparedCall& c) {
  bool out_of_memory = false;
  try {
    kernel();
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) raise_out_of_memory(c.e.N4, exact_sum(c.e.slots, 0), c.e.N5);
}

// The caller always has room for one output; the outputs not handed back are the platform's to
// destroy at the end of the call.
void hand_back(std::int64_t nlhs, MxArray** plhs, const PreparedCall& c) {
  const std::int64_t handed_back = nlhs < 1 ? 1 : nlhs;
  for (std::int64_t k = 0; k < handed_back; ++k) plhs[k] = c.out[k];
}

}  // namespace

void run_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs,
                     MomentKernelFn* kernel) {
  if (nrhs != kInputs) raise("MATLAB:dblmat:nInput", "13 input required.");
  if (nlhs > kOutputs) raise("MATLAB:dblmat:nOutput", "Too many output arguments.");
  PreparedCall c;
  prepare(kInputs, prhs, c);
  run_kernel(
      [&] {
        kernel(c.out_data[0], c.out_data[1], c.out_data[2], c.out_data[3], c.in[0], c.in[1],
               c.in[2], c.in[3], c.in[4], c.in[5], c.in[6], c.in[7], c.dims[0], c.dims[1],
               c.dims[2], c.dims[3], c.dims[4]);
      },
      c);
  hand_back(nlhs, plhs, c);
}

void run_mexfunction_threaded(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                              MxArray* const* prhs, ThreadedKernelFn* kernel,
                              DefaultThreadsFn* default_threads) {
  if (nrhs != kInputs && nrhs != kInputs + 1)
    raise("MATLAB:dblmat:nInput", "13 or 14 inputs required.");
  if (nlhs > kOutputs) raise("MATLAB:dblmat:nOutput", "Too many output arguments.");
  PreparedCall c;
  prepare(nrhs, prhs, c);
  int threads = nrhs == kInputs + 1 ? read_thread_count(prhs) : 0;
  if (threads == 0)
    threads = default_threads(c.dims[0], c.dims[1], c.dims[2], c.dims[3], c.dims[4]);
  run_kernel(
      [&] {
        kernel(c.out_data[0], c.out_data[1], c.out_data[2], c.out_data[3], c.in[0], c.in[1],
               c.in[2], c.in[3], c.in[4], c.in[5], c.in[6], c.in[7], c.dims[0], c.dims[1],
               c.dims[2], c.dims[3], c.dims[4], threads);
      },
      c);
  hand_back(nlhs, plhs, c);
}

}  // namespace varnholt::gateway
