// Bad calls: every one is answered with an identifier and a message naming the input, before any
// output exists; nothing leaks and no input changes. Good calls with short but sufficient inputs
// still run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>

#include "gateway/gateway.hpp"
#include "tests/gateway/host_call.hpp"

namespace varnholt::testing {
namespace {

// The tests below put each library through the same calls and expect the same answers, down to the
// wording of the messages.
const char* const kLibraryNames[] = {"Varnholt_v3_Mex", "Varnholt_Mex", "Varnholt_fast_Mex"};

// Makes an n by 1 array. With the defaults it is real and full, so that only its class can be the
// reason for a refusal.
standin::Array of_class(std::int32_t classid, std::int64_t n, bool complex = false,
                        bool sparse = false) {
  return standin::Array(standin::create_array(classid, {n, 1}, complex, sparse));
}

// One way to spoil a valid call: the call is built for dims, then change alters it in place. Both
// id and text must match exactly.
struct BadCall {
  const char* what;
  Dims dims;
  std::function<void(HostCall&)> change;
  const char* id;
  const char* text;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<BadCall> bad_calls() {
  // With N4 = N5 = 2 the call needs 8 elements in IN2, 16 in IN7 and 32 in IN8, the counts that
  // the size messages below quote. N1 + N2 is 1.
  const Dims d{1, 0, 4, 2, 2};
  return {
      {"single input", d, [](HostCall& c) { c.replace(3, of_class(standin::kSingleClass, 16)); },
       "MATLAB:dblmat:inputType", "Input 3 must be a real double array."},
      {"complex input", d, [](HostCall& c) { c.replace(5, of_class(standin::kDoubleClass, 4, true)); },
       "MATLAB:dblmat:inputType", "Input 5 must be a real double array."},
      {"sparse input", d,
       [](HostCall& c) { c.replace(7, of_class(standin::kDoubleClass, 16, false, true)); },
       "MATLAB:dblmat:inputType", "Input 7 must be a real double array."},
      {"int32 dimension", d, [](HostCall& c) { c.replace(11, of_class(standin::kInt32Class, 1)); },
       "MATLAB:dblmat:inputType", "Input 11 must be a real double array."},
      {"char dimension", d, [](HostCall& c) { c.replace(9, of_class(standin::kCharClass, 1)); },
       "MATLAB:dblmat:inputType", "Input 9 must be a real double array."},
      {"lowest position first", d,
       [](HostCall& c) {
         // Two inputs are wrong and the higher one is replaced first, so the message naming input
         // 2 shows that positions are checked in ascending order.
         c.replace(13, of_class(standin::kLogicalClass, 1));
         c.replace(2, of_class(standin::kUint8Class, 8));
       },
       "MATLAB:dblmat:inputType", "Input 2 must be a real double array."},
      {"type before value", d,
       [](HostCall& c) {
         c.replace(4, of_class(standin::kSingleClass, 16));
         c.replace(10, standin::make_scalar(kNaN));
       },
       "MATLAB:dblmat:inputType", "Input 4 must be a real double array."},
      {"empty dimension", d, [](HostCall& c) { c.replace(12, standin::make_double({0, 0})); },
       "MATLAB:dblmat:dimension", "Input 12 must be a finite number."},
      {"NaN dimension", d, [](HostCall& c) { c.replace(13, standin::make_scalar(kNaN)); },
       "MATLAB:dblmat:dimension", "Input 13 must be a finite number."},
      {"infinite dimension", d, [](HostCall& c) { c.replace(9, standin::make_scalar(-kInf)); },
       "MATLAB:dblmat:dimension", "Input 9 must be a finite number."},
      {"dimension beyond int64", d, [](HostCall& c) { c.replace(10, standin::make_scalar(0x1p63)); },
       "MATLAB:dblmat:dimension",
       "Input 10 must be a finite number within the 64-bit integer range."},
      {"dimension below int64", d, [](HostCall& c) { c.replace(11, standin::make_scalar(-0x1p64)); },
       "MATLAB:dblmat:dimension",
       "Input 11 must be a finite number within the 64-bit integer range."},
      {"too few state elements", d, [](HostCall& c) { c.replace(2, standin::make_double({7, 1})); },
       "MATLAB:dblmat:inputSize", "Input 2 must hold at least 8 elements; it holds 7."},
      {"empty order-four transition", d, [](HostCall& c) { c.replace(8, standin::make_double({0, 0})); },
       "MATLAB:dblmat:inputSize", "Input 8 must hold at least 32 elements; it holds 0."},
      {"order-three transition at N3 = 3", Dims{1, 0, 3, 2, 2},
       [](HostCall& c) { c.replace(7, standin::make_double({15, 1})); }, "MATLAB:dblmat:inputSize",
       "Input 7 must hold at least 16 elements; it holds 15."},
      {"slots that overflow", d,
       [](HostCall& c) {
         // Each value fits a 64-bit signed integer, whose limit is about 9.22e18, but N1 + N2 =
         // 1.8e19 does not. The message must still print the true sum and not a wrapped one.
         c.replace(9, standin::make_scalar(9e18));
         c.replace(10, standin::make_scalar(9e18));
       },
       "MATLAB:dblmat:outOfMemory",
       "Not enough memory for N4 = 2, N1 + N2 = 18000000000000000000, N5 = 2."},
      {"outputs whose bytes overflow", d,
       [](HostCall& c) {
         // Already OUT1 has 3 * 4e17 * 2 = 2.4e18 elements, a count that fits 64 bits, while its
         // size of 1.92e19 bytes does not. Checking element counts alone would let this output
         // through.
         c.replace(9, standin::make_scalar(4e17));
         c.replace(12, standin::make_scalar(3));
       },
       "MATLAB:dblmat:outOfMemory",
       "Not enough memory for N4 = 3, N1 + N2 = 400000000000000000, N5 = 2."},
      {"transition whose bytes overflow", d,
       [](HostCall& c) {
         // N4 = 0 makes the outputs empty, so the refusal can come only from the transitions: IN8
         // would need 10000^5 = 1e20 elements. It must be reported as lack of memory, not as an
         // input that is too short.
         c.replace(12, standin::make_scalar(0));
         c.replace(13, standin::make_scalar(1e4));
       },
       "MATLAB:dblmat:outOfMemory", "Not enough memory for N4 = 0, N1 + N2 = 1, N5 = 10000."},
      {"outputs larger than the memory left", d,
       [](HostCall& c) {
         // Nothing overflows here: each output takes 1e17 * 8 = 8e17 bytes, which fits 64 bits.
         // The refusal has to come from comparing the need with the memory there is.
         c.replace(9, standin::make_scalar(1e17));
         c.replace(12, standin::make_scalar(1));
         c.replace(13, standin::make_scalar(1));
       },
       "MATLAB:dblmat:outOfMemory",
       "Not enough memory for N4 = 1, N1 + N2 = 100000000000000000, N5 = 1."},
      {"outputs the platform cannot create", d,
       [](HostCall& c) {
         // An output of 1000 * 8 = 8000 bytes is small enough to pass the library's own checks, so
         // the failure comes from the host when it creates the array, with the host's identifier.
         c.replace(9, standin::make_scalar(1000));
         c.replace(12, standin::make_scalar(1));
         c.replace(13, standin::make_scalar(1));
         // The limit is set last, when the inputs of the call already exist.
         standin::set_array_byte_limit(4096);  // 8000 bytes an output; lifted after the call
       },
       "MATLAB:nomem", "Out of memory."},
  };
}

TEST(Validation, BadCallsRaiseTheirErrorAndLeaveNothingBehind) {
  for (const char* name : kLibraryNames) {
    // The library stays loaded for the whole list, so a call that left something behind could also
    // disturb the cases after it.
    standin::MexLibrary mex(library_file(name));
    for (const BadCall& bad : bad_calls()) {
      HostCall call = host_call(random_problem(bad.dims, 11, false));
      bad.change(call);
      // Only double arrays are recorded, since their contents are read as doubles; the loop after
      // the call skips the same ones.
      std::vector<std::vector<double>> before;
      for (auto& a : call.inputs)
        if (standin::class_of(a.get()) == standin::kDoubleClass)
          before.push_back(standin::values_of(a.get()));
      // Counted after the inputs are built and changed, so any difference later is due to the call
      // itself.
      const std::int64_t live = standin::live_arrays();
      const standin::CallResult r = mex.call(4, call.handles());
      // Lifted after every case, before anything else is created. Left in place, the 4096 bytes
      // would also bind the arrays of the next cases.
      standin::set_array_byte_limit(-1);
      EXPECT_FALSE(r.ok) << name << ": " << bad.what;
      EXPECT_EQ(r.error_id, bad.id) << name << ": " << bad.what;
      EXPECT_EQ(r.error_message, bad.text) << name << ": " << bad.what;
      EXPECT_EQ(standin::live_arrays(), live) << name << ": " << bad.what;
      std::size_t i = 0;
      for (auto& a : call.inputs) {
        if (standin::class_of(a.get()) != standin::kDoubleClass) continue;
        // The index advances only for double inputs, which keeps it in step with the list recorded
        // before the call.
        EXPECT_TRUE(BitwiseEqual(standin::values_of(a.get()), before[i++])) << bad.what;
      }
    }
  }
}

// Inputs only need the elements the call reads: a caller asking for order two may pass [] for
// the higher transition arrays, one computing no step needs no transition at all, and longer
// inputs are read only at their leading elements.
TEST(Validation, ShortInputsThatHoldWhatIsReadAreAccepted) {
  // The numbers in emptied are input positions counted from 1, as replace expects them.
  struct Case {
    const char* what;
    Dims dims;
    std::vector<int> emptied;
  } cases[] = {
      {"order two needs no IN7, IN8", {2, 0, 2, 2, 3}, {7, 8}},
      {"order one needs no IN6..IN8", {2, 0, 1, 2, 3}, {6, 7, 8}},
      {"no step needs no transition", {0, 1, 4, 2, 3}, {5, 6, 7, 8}},
  };
  for (const char* name : kLibraryNames) {
    standin::MexLibrary mex(library_file(name));
    for (const Case& c : cases) {
      const Problem p = random_problem(c.dims, 12, false);
      // The same problem with all its inputs in full gives the reference values.
      standin::CallResult full = mex.call(4, host_call(p).handles());
      HostCall call = host_call(p);
      for (int k : c.emptied) call.replace(k, standin::make_double({0, 0}));
      // Three extra values follow the real ones in IN1; a call that took its extents from the
      // array's length instead of the dimensions would be caught here.
      std::vector<double> longer = p.in[0];
      longer.insert(longer.end(), {5.0, 6.0, 7.0});
      call.replace(1, standin::make_double({static_cast<std::int64_t>(longer.size()), 1}, longer));
      standin::CallResult r = mex.call(4, call.handles());
      // The test stops here on failure because the loop below indexes the outputs of both calls.
      ASSERT_TRUE(full.ok && r.ok) << name << ": " << c.what << ": " << r.error_message;
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(BitwiseEqual(standin::values_of(r.outputs[k].get()),
                                 standin::values_of(full.outputs[k].get())))
            << name << ": " << c.what;
    }
  }
}

// A kernel whose workspace cannot be had: the error names the extents, and the outputs already
// created are the platform's to destroy.
void kernel_out_of_memory(double*, double*, double*, double*, const double*, const double*,
                          const double*, const double*, const double*, const double*,
                          const double*, const double*, const std::int64_t&, const std::int64_t&,
                          const std::int64_t&, const std::int64_t&, const std::int64_t&) {
  throw std::bad_alloc();
}

// Memory that no check of the entry took (here after the outputs exist) reaches the host as its
// own out-of-memory error at the entry point's outermost frame.
void out_of_memory_after_the_call(const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
                                  MxArray* const* prhs) {
  // This call succeeds, so the outputs are in plhs when the exception is thrown.
  gateway::run_mexfunction(*nlhs, plhs, *nrhs, prhs, &current::MOMENTKERNEL);
  throw std::bad_alloc();
}

void kernel_without_workspace(const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
                              MxArray* const* prhs) {
  // Here the exception starts inside run_mexfunction, which knows the extents and turns it into
  // the error that names them. In the function above it starts outside, and only run_entry is left
  // to catch it.
  gateway::run_mexfunction(*nlhs, plhs, *nrhs, prhs, &kernel_out_of_memory);
}

TEST(Validation, WorkspaceThatCannotBeAllocatedRaisesOutOfMemory) {
  struct Case {
    MexFunctionFn* body;
    const char* id;
    const char* message;
  };
  // The two cases differ in where the memory runs out, and so in who words the error. The extents
  // in the first message come from the call below: N4 = 3, N1 + N2 = 2 + 1 = 3, N5 = 2.
  for (const Case& c : {Case{&kernel_without_workspace, "MATLAB:dblmat:outOfMemory",
                             "Not enough memory for N4 = 3, N1 + N2 = 3, N5 = 2."},
                        Case{&out_of_memory_after_the_call, "MATLAB:nomem", "Out of memory."}}) {
    HostCall call = host_call(random_problem(Dims{2, 1, 4, 3, 2}, 13, false));
    const std::int64_t live = standin::live_arrays();
    // The body runs in this process, without a library file, but still inside run_entry as the
    // outermost frame.
    const standin::CallResult r = standin::call_in_frame(
        [&c](const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
             MxArray* const* prhs) { gateway::run_entry([&] { c.body(nlhs, plhs, nrhs, prhs); }); },
        2, call.handles());
    EXPECT_EQ(r.error_id, c.id);
    EXPECT_EQ(r.error_message, c.message);
    // Equal counts show that the outputs created before the failure were destroyed.
    EXPECT_EQ(standin::live_arrays(), live);
  }
}

}  // namespace
}  // namespace varnholt::testing
