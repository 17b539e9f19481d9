// The symmetry check of full arrays: its tolerance is relative to each row's largest magnitude,
// and it names the first offending entry in the array's element order, also when the rows are
// walked in blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/symmetry_check.hpp"

namespace varnholt::engine {
namespace {

// A [rows, n, n], symmetric: A(r, a, b) = r + a + b, each row scaled by scale[r].
std::vector<double> symmetric(std::int64_t rows, std::int64_t n, const std::vector<double>& scale) {
  std::vector<double> A(static_cast<std::size_t>(rows * n * n));
  for (std::int64_t b = 0; b < n; ++b)
    for (std::int64_t a = 0; a < n; ++a)
      for (std::int64_t r = 0; r < rows; ++r)
        A[r + rows * (a + n * b)] = scale[r] * double(1 + r + a + b);
  return A;
}

std::string check(const std::vector<double>& A, std::int64_t rows, std::int64_t n,
                  Notation notation = Notation::octave) {
  const std::int64_t dims[3] = {rows, n, n};
  CallError err;
  return check_symmetric("propagate", "F{2}", ArrayView{A.data(), dims, 3}, rows, n, 2, notation,
                         err)
             ? "symmetric"
             : std::string(err.id) + " " + err.text;
}

TEST(SymmetryCheck, TheToleranceIsRelativeToEachRowsLargestMagnitude) {
  const std::int64_t rows = 2, n = 3;
  std::vector<double> A = symmetric(rows, n, {1e6, 1});
  EXPECT_EQ(check(A, rows, n), "symmetric");
  A[0 + rows * (1 + n * 0)] += 1e-5;  // row 1, (2, 1): 1e-5 of a row up to 5e6
  EXPECT_EQ(check(A, rows, n), "symmetric");
  A[1 + rows * (1 + n * 0)] += 1e-5;  // row 2, (2, 1): 1e-5 of a row up to 6
  const std::string got = check(A, rows, n);
  EXPECT_EQ(got.rfind("varnholt:propagate:notSymmetric F{2} must be symmetric", 0), 0u) << got;
  EXPECT_NE(got.find("F{2}(2, 2, 1) = 3.0000100000000001 differs from F{2}(2, 1, 2) = 3 "), std::string::npos)
      << got;
}

TEST(SymmetryCheck, NamesTheFirstOffendingEntryAcrossBlocksOfRows) {
  const std::int64_t rows = 600, n = 3;
  std::vector<double> A = symmetric(rows, n, std::vector<double>(rows, 1.0));
  A[5 + rows * (2 + n * 1)] += 1;    // row 6, (3, 2): column 5, the first block
  A[550 + rows * (1 + n * 0)] += 1;  // row 551, (2, 1): column 1, the third block
  const std::string octave = check(A, rows, n);
  EXPECT_NE(octave.find("F{2}(551, 2, 1) ="), std::string::npos) << octave;
  EXPECT_NE(octave.find("'CheckSymmetry', false turns this check off."), std::string::npos);
  const std::string python = check(A, rows, n, Notation::python);
  EXPECT_NE(python.find("F{2}[550, 1, 0] ="), std::string::npos) << python;
  EXPECT_NE(python.find("check_symmetry=False turns this check off."), std::string::npos);
}

}  // namespace
}  // namespace varnholt::engine
