// The call contract as a caller sees it through the host: versions, count errors, outputs handed
// back, truncation of the dimensions, shapes, and agreement with a direct kernel call.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/gateway/host_call.hpp"
#include "tests/support/kernel_paths.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::testing {
namespace {

struct LibraryCase {
  const char* name;
  MomentKernelFn* kernel;
};
// The fast library is left out because it also accepts fourteen inputs and words its count error
// differently, so the shared count tests would not hold for it.
const LibraryCase kLibraries[] = {
    {"Varnholt_v3_Mex", &current::MOMENTKERNEL},
    {"Varnholt_Mex", &legacy::MOMENTKERNEL},
};

TEST(Contract, EachLibraryReportsItsApiVersion) {
  const std::pair<const char*, std::int32_t> releases[] = {
      {"Varnholt_v3_Mex", 0x0002021A}, {"Varnholt_Mex", 0x0002019A}, {"Varnholt_fast_Mex", 0x0002021A}};
  for (const auto& [name, release] : releases) {
    standin::MexLibrary mex(library_file(name));
    EXPECT_EQ(mex.api_version(), std::make_pair(release, std::int32_t{0x07300000})) << name;
  }
}

// The last case gets both counts wrong (5 outputs, 12 inputs) and expects the input error, which
// pins the order of the two checks.
TEST(Contract, CountErrorsComeFirstInOrderWithTheirTexts) {
  const Problem p = random_problem(Dims{1, 0, 2, 2, 2}, 1, false);
  struct Case {
    std::int64_t nlhs;
    int nrhs;
    const char* id;
    const char* text;
  } cases[] = {
      {1, 12, "MATLAB:dblmat:nInput", "13 input required."},
      {1, 14, "MATLAB:dblmat:nInput", "13 input required."},
      {1, 0, "MATLAB:dblmat:nInput", "13 input required."},
      {5, 13, "MATLAB:dblmat:nOutput", "Too many output arguments."},
      {5, 12, "MATLAB:dblmat:nInput", "13 input required."},
  };
  for (const auto& lib : kLibraries) {
    standin::MexLibrary mex(library_file(lib.name));
    for (const Case& c : cases) {
      HostCall call = host_call(p);
      // A fourteenth input is added up front so that the list can be cut to any count from 0 to
      // 14. A longer count would pad the list with null handles.
      call.inputs.push_back(standin::make_scalar(0));
      std::vector<MxArray*> in = call.handles();
      // Only the list of handles shrinks; the arrays stay owned by the call object and so still
      // count as live.
      in.resize(c.nrhs);
      const std::int64_t live = standin::live_arrays();
      const standin::CallResult r = mex.call(c.nlhs, in);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error_id, c.id) << lib.name << " nlhs " << c.nlhs << " nrhs " << c.nrhs;
      EXPECT_EQ(r.error_message, c.text);
      // A refused call must not leave an output array behind.
      EXPECT_EQ(standin::live_arrays(), live);
    }
  }
}

TEST(Contract, HandsBackAsManyOutputsAsRequestedAndAtLeastOne) {
  const Dims d{2, 1, 4, 3, 2};
  const Problem p = random_problem(d, 2, false);
  // Row k holds the shape of output k + 1: N4 rows, N1 + N2 slots, then k + 1 extents of N5. Here
  // that is 3, 2 + 1 = 3, then twos. Shorter rows are padded with zeros, which the comparison
  // below must not read.
  const std::int64_t shapes[4][6] = {
      {3, 3, 2}, {3, 3, 2, 2}, {3, 3, 2, 2, 2}, {3, 3, 2, 2, 2, 2}};
  for (const auto& lib : kLibraries) {
    standin::MexLibrary mex(library_file(lib.name));
    HostCall call = host_call(p);
    const std::int64_t live = standin::live_arrays();
    // Zero requested outputs is a valid call and still yields one, as MATLAB does for a statement
    // without an assignment.
    for (std::int64_t nlhs = 0; nlhs <= 4; ++nlhs) {
      standin::CallResult r = mex.call(nlhs, call.handles());
      ASSERT_TRUE(r.ok) << r.error_message;
      const std::size_t expected = nlhs < 1 ? 1 : static_cast<std::size_t>(nlhs);
      ASSERT_EQ(r.outputs.size(), expected);
      // The result still owns its outputs here, so the live count is higher by exactly that many.
      // They go when the result leaves scope at the end of each pass, which the check after the
      // loop relies on.
      EXPECT_EQ(standin::live_arrays(), live + static_cast<std::int64_t>(expected));
      for (std::size_t k = 0; k < expected; ++k) {
        const auto& dims = standin::dims_of(r.outputs[k].get());
        EXPECT_EQ(dims, std::vector<std::int64_t>(shapes[k], shapes[k] + k + 3)) << lib.name;
        EXPECT_EQ(standin::class_of(r.outputs[k].get()), standin::kDoubleClass);
      }
    }
    EXPECT_EQ(standin::live_arrays(), live);
  }
}

// Dimensions are the first element of each scalar input, truncated toward zero.
TEST(Contract, TruncatesDimensionsTowardZero) {
  const Dims d{1, 1, 2, 3, 2};
  const Problem p = random_problem(d, 3, false);
  const Outputs direct = run_kernel(&current::MOMENTKERNEL, p);
  standin::MexLibrary mex(library_file("Varnholt_v3_Mex"));
  // These truncate to 1, 1, 2, 3, 2, the extents of d. Rounding to nearest would turn 1.9 into 2
  // and 3.7 into 4 and change the shapes.
  HostCall call = host_call(p, {1.9, 1.99, 2.5, 3.7, 2.2});
  // Positions count from one, so 9 is N1, the first input after the eight arrays. Only 1.5 may be
  // used, giving 1; the 7 and 8 must be ignored.
  call.replace(9, standin::make_double({1, 3}, {1.5, 7, 8}));
  standin::CallResult r = mex.call(4, call.handles());
  ASSERT_TRUE(r.ok) << r.error_message;
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(BitwiseEqual(standin::values_of(r.outputs[k].get()), direct.out[k])) << k + 1;
}

// Negative extents count as zero; with no row, any number of variables gives empty outputs at
// once.
TEST(Contract, NegativeOrEmptyExtentsGiveEmptyOutputs) {
  // The first four fields are the extents asked for, the last three the expected shape. It is the
  // sum N1 + N2 that is held at zero, not each term: -3 and 1 give 0 slots, where clamping first
  // would give 1. An N5 of -0.5 truncates to 0. Every case has a zero among rows, slots and vars,
  // so no output has an element, even where N5 is 4.6e18 and its square would not fit in 64 bits.
  struct Case {
    double N1, N2, N4, N5;
    std::int64_t rows, slots, vars;
  } cases[] = {
      {1, 0, -3, 2, 0, 1, 2}, {1, 0, 2, -0.5, 2, 1, 0}, {1, 0, 2, -4, 2, 1, 0},
      {-3, 1, 2, 2, 2, 0, 2}, {-1, 1, 2, 2, 2, 0, 2},
      {-5e18, 0, 2, 2, 2, 0, 2}, {-5e18, -5e18, 2, 2, 2, 0, 2},  // N1 + N2 below int64
      {0, 1, 0, 4.6e18, 0, 1, 4600000000000000000},
  };
  // The arrays keep the sizes of this one problem; only the five scalars change from case to case.
  const Problem p = random_problem(Dims{1, 0, 4, 2, 2}, 4, false);
  for (const auto& lib : kLibraries) {
    standin::MexLibrary mex(library_file(lib.name));
    for (const Case& c : cases) {
      HostCall call = host_call(p, {c.N1, c.N2, 4, c.N4, c.N5});
      standin::CallResult r = mex.call(4, call.handles());
      ASSERT_TRUE(r.ok) << r.error_message;
      std::vector<std::int64_t> want{c.rows, c.slots};
      for (int k = 1; k <= 4; ++k) {
        // Each order adds one more extent to the shape of the order before, so the list grows
        // across the loop and must not be reset inside it.
        want.push_back(c.vars);
        EXPECT_EQ(standin::dims_of(r.outputs[k - 1].get()), want) << lib.name;
      }
    }
  }
}

// A good call gives the direct kernel call's outputs bit for bit and leaves its inputs as they
// were. Outputs are created uninitialised (the stand-in fills them with a NaN pattern), so every
// element must come from the kernel or, for the orders above N3, be zero: the cases cover every
// slot layout, order, row count and route of each kernel.
TEST(Contract, HostCallEqualsDirectKernelCallBitForBit) {
  const struct {
    const char* name;
    KernelCall kernel;
    bool threaded;
  } libraries[] = {{kLibraries[0].name, kLibraries[0].kernel, false},
                   {kLibraries[1].name, kLibraries[1].kernel, false},
                   {"Varnholt_fast_Mex", fast_kernel(3), true}};
  // N3 runs from 1 to 4, so some cases leave up to three outputs that must be all zero. N1 is also
  // 0 and -1; with N2 = 3 the latter still leaves 2 slots.
  const Dims dims[] = {
      {2, 1, 4, 3, 2}, {1, 0, 3, 2, 3}, {2, 2, 4, 1, 2}, {2, 1, 1, 2, 2}, {2, 1, 2, 3, 4},
      {1, 1, 3, 1, 5}, {0, 1, 2, 2, 3}, {3, 0, 1, 9, 3}, {2, 0, 2, 1, 4}, {1, 0, 3, 5, 2},
      {1, 2, 2, 6, 3}, {2, 3, 3, 9, 2}, {-1, 3, 1, 4, 2}, {2, 1, 4, 9, 3}, {1, 2, 4, 1, 4},
  };
  for (const auto& lib : libraries) {
    standin::MexLibrary mex(library_file(lib.name));
    for (const Dims& d : dims) {
      const Problem p = random_problem(d, 5, false);
      const Outputs direct = run_kernel(lib.kernel, p);
      HostCall call = host_call(p);
      // The thread count matches the 3 given to fast_kernel in the table above.
      if (lib.threaded) call.inputs.push_back(standin::make_scalar(3));
      standin::CallResult r = mex.call(4, call.handles());
      ASSERT_TRUE(r.ok) << r.error_message;
      // Covers the eight array inputs; the scalar extents are not compared.
      for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(BitwiseEqual(standin::values_of(call.inputs[k].get()), p.in[k])) << k + 1;
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(BitwiseEqual(standin::values_of(r.outputs[k].get()), direct.out[k]))
            << lib.name << " OUT" << k + 1 << " dims " << d.N1 << " " << d.N2 << " " << d.N3
            << " " << d.N4 << " " << d.N5;
    }
  }
}

// The fast library: the same call with an optional fourteenth input, the thread count, which
// changes no bit; below one it leaves the count to the library.
TEST(Contract, FastLibraryTakesAnOptionalThreadCount) {
  standin::MexLibrary mex(library_file("Varnholt_fast_Mex"));
  const Dims d{2, 1, 4, 5, 3};
  const Problem p = random_problem(d, 6, true);
  // Used only for the output sizes; the reference values come from the one-thread call below.
  const Outputs shapes = run_kernel(&current::MOMENTKERNEL, p);
  std::vector<double> out[4];
  for (int k = 0; k < 4; ++k) out[k].resize(shapes.out[k].size());
  fast::MOMENTKERNEL(out[0].data(), out[1].data(), out[2].data(), out[3].data(), p.in[0].data(),
                     p.in[1].data(), p.in[2].data(), p.in[3].data(), p.in[4].data(),
                     p.in[5].data(), p.in[6].data(), p.in[7].data(), d.N1, d.N2, d.N3, d.N4, d.N5,
                     1);
  // Covers counts below one, a fraction, and a count far above the five rows of the problem.
  for (double threads : {-1.0, 0.0, 1.0, 2.5, 1e9}) {
    HostCall call = host_call(p);
    call.inputs.push_back(standin::make_scalar(threads));
    standin::CallResult r = mex.call(4, call.handles());
    ASSERT_TRUE(r.ok) << r.error_message;
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(standin::values_of(r.outputs[k].get()), out[k])) << threads;
  }
  standin::CallResult thirteen = mex.call(4, host_call(p).handles());
  ASSERT_TRUE(thirteen.ok);
  EXPECT_TRUE(BitwiseEqual(standin::values_of(thirteen.outputs[3].get()), out[3]));

  HostCall call = host_call(p);
  // Two extra scalars make fifteen inputs, one past the longest accepted list.
  for (int extra = 0; extra < 2; ++extra) call.inputs.push_back(standin::make_scalar(1));
  const standin::CallResult fifteen = mex.call(1, call.handles());
  EXPECT_EQ(fifteen.error_id, "MATLAB:dblmat:nInput");
  EXPECT_EQ(fifteen.error_message, "13 or 14 inputs required.");
  // Back to fourteen inputs, so the count is accepted and the error must come from the NaN itself.
  call.inputs.pop_back();
  call.replace(14, standin::make_scalar(std::nan("")));
  const standin::CallResult nan_threads = mex.call(1, call.handles());
  EXPECT_EQ(nan_threads.error_id, "MATLAB:dblmat:dimension");
  EXPECT_EQ(nan_threads.error_message, "Input 14 must be a finite number.");
}

// The call by name creates its outputs uninitialised (our host fills such an array with a
// marked NaN): every element must be written, whatever the method, layout and kept slots, to
// the bits of the C++ call; so must the layout functions' outputs.
TEST(Contract, CallByNameWritesEveryElementOfItsOutputs) {
  const Dims d{3, 1, 4, 9, 3};
  const Problem p = random_problem(d, 21, true, 0.3);
  const standin::MexLibrary by_name(library_file("varnholt_propagate"));
  // Builds a 1 by 4 cell from four consecutive inputs: first = 0 takes those with N4 rows, first =
  // 4 those with N5 rows. The columns are powers of N5: 3, 9, 27, 81.
  const auto cell_of = [&](int first) {
    std::vector<standin::Array> arrays;
    for (int k = 0; k < 4; ++k)
      arrays.push_back(standin::make_double(
          {k == 0 && first == 0 ? d.N4 : first == 0 ? d.N4 : d.N5,
           static_cast<std::int64_t>(std::pow(d.N5, k + 1))},
          p.in[first + k]));
    return standin::make_cell({1, 4}, std::move(arrays));
  };
  std::vector<ArrayView> F, G;
  std::vector<std::int64_t> dims[8];
  for (int k = 0; k < 8; ++k) {
    // The same shapes as in the cells. For k = 5 this is N5 = 3 rows and 3^2 = 9 columns. The
    // views are given pointers into dims, so each entry is filled first and must not be resized
    // while F and G are in use.
    dims[k] = {k < 4 ? d.N4 : d.N5, static_cast<std::int64_t>(std::pow(d.N5, k % 4 + 1))};
    (k < 4 ? F : G).push_back({p.in[k].data(), dims[k].data(), 2});
  }
  for (const char* method : {"fast", "current", "legacy"})
    for (const char* layout : {"full", "packed"}) {
      SCOPED_TRACE(std::string(method) + ", " + layout);
      std::vector<standin::Array> in;
      in.push_back(cell_of(0));
      in.push_back(cell_of(4));
      in.push_back(standin::make_scalar(3));
      in.push_back(standin::make_text("Keep"));
      // The kept slots are deliberately not in ascending order; the C++ call below must list them
      // in the same order for the bits to agree.
      in.push_back(standin::make_double({1, 3}, {0, 3, 1}));
      in.push_back(standin::make_text("Method"));
      in.push_back(standin::make_text(method));
      in.push_back(standin::make_text("Layout"));
      in.push_back(standin::make_text(layout));
      // The handles are borrowed from the arrays in the input list, which must outlive the call.
      std::vector<MxArray*> handles;
      for (auto& a : in) handles.push_back(a.get());
      const standin::CallResult r = by_name.call(4, handles);
      ASSERT_TRUE(r.ok) << r.error_id << ": " << r.error_message;
      PropagateOptions o;
      o.keep = {0, 3, 1};
      o.method = std::string(method) == "fast"      ? Method::fast
                 : std::string(method) == "current" ? Method::current
                                                    : Method::legacy;
      o.layout = std::string(layout) == "packed" ? Layout::packed : Layout::full;
      const PropagateResult want = propagate(F, G, 3, o);
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(BitwiseEqual(standin::values_of(r.outputs[k].get()), want.D[k])) << "D" << k + 1;
    }
  // A full array from its packed form, every arrangement written.
  const standin::MexLibrary unpack(library_file("varnholt_unpack"));
  std::vector<double> packed(static_cast<std::size_t>(d.N4 * sorted_tuple_count(d.N5, 4)));
  // The round trip can return the original only because equal arrangements of a column's indices
  // hold the same bits; an input without that symmetry would fail the final comparison.
  pack_symmetric(p.in[3].data(), d.N4, d.N5, 4, packed.data(), false);
  standin::Array P = standin::make_double({d.N4, sorted_tuple_count(d.N5, 4)}, packed);
  standin::Array n = standin::make_scalar(double(d.N5)), j = standin::make_scalar(4);
  const standin::CallResult r = unpack.call(1, {P.get(), n.get(), j.get()});
  ASSERT_TRUE(r.ok) << r.error_message;
  EXPECT_TRUE(BitwiseEqual(standin::values_of(r.outputs[0].get()), p.in[3]));
}

}  // namespace
}  // namespace varnholt::testing
