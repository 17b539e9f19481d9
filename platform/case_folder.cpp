/*
 * Stores a problem as a folder: dims.txt with five numbers, IN1.bin to IN8.bin as raw doubles in
 * the machine's own byte order, and results in OUT1.bin to OUT4.bin. read_case loads such a
 * folder, and write_case makes one with formula-generated symmetric inputs. prepare_outputs
 * creates the result files empty and returns their paths, which write_doubles can then fill.
 * Failures are reported as std::runtime_error naming the path concerned.
 */
#include "platform/case_folder.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace standin {

namespace {

namespace fs = std::filesystem;

std::string input_file(const std::string& dir, int k) {
  return dir + "/IN" + std::to_string(k) + ".bin";
}

// Raw float64 values of a file; a missing file holds none.
std::vector<double> read_doubles(const std::string& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % sizeof(double) != 0)
    throw std::runtime_error(file + " holds " + std::to_string(bytes.size()) +
                             " bytes, not a whole number of float64 values");
  std::vector<double> values(bytes.size() / sizeof(double));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), bytes.size());
  return values;
}

// The five numbers of dims.txt, separated by white space.
void read_dims(const std::string& file, double* scalars) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file + " is missing");
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() != 5)
    throw std::runtime_error(file + " must hold exactly five numbers (N1 N2 N3 N4 N5); it holds " +
                             std::to_string(words.size()));
  for (int i = 0; i < 5; ++i) {
    char* end = nullptr;
    scalars[i] = std::strtod(words[i].c_str(), &end);
    // The whole word must be consumed: 1e3 reads as 1000, while 12x is rejected because parsing
    // stops at the x.
    if (end == words[i].c_str() || *end != '\0')
      throw std::runtime_error(file + ": \"" + words[i] + "\" is not a number");
  }
}

// Column of the sorted arrangement of the k-index tuple flattened at p (first index fastest):
// the tuple's indices in nondecreasing order, i1 <= i2 <= ... .
std::int64_t sorted_column(std::int64_t p, std::int64_t n, int k) {
  // Digits of p in base n are the indices; they are sorted and packed again. For n = 3, k = 2,
  // both p = 1, indices (1, 0), and p = 3, indices (0, 1), give column 3. The array holds at most
  // four indices, so k must not exceed 4.
  std::int64_t idx[4];
  for (int i = 0; i < k; ++i, p /= n) idx[i] = p % n;
  for (int i = 1; i < k; ++i)
    for (int j = i; j > 0 && idx[j - 1] > idx[j]; --j) std::swap(idx[j - 1], idx[j]);
  std::int64_t q = 0;
  for (int i = k - 1; i >= 0; --i) q = q * n + idx[i];
  return q;
}

std::int64_t power(std::int64_t n, int k) {
  std::int64_t r = 1;
  for (int i = 0; i < k; ++i) r *= n;
  return r;
}

}  // namespace

StoredCase read_case(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("case folder " + dir + " is missing");
  StoredCase c;
  read_dims(dir + "/dims.txt", c.scalars);
  // An absent input becomes an empty vector, and lengths are not compared with dims.txt here.
  for (int k = 1; k <= 8; ++k) c.inputs[k - 1] = read_doubles(input_file(dir, k));
  return c;
}

void write_case(const std::string& dir, const std::int64_t extents[5]) {
  const std::int64_t rows = extents[3], n = extents[4];
  // IN4 is the largest input: rows * n^4 values. Keep a made case within 2^27 of them (1 GiB).
  const std::int64_t limit = std::int64_t{1} << 27;
  // The test n > 128 comes first so that n^4 cannot overflow, and n > 0 keeps the division from
  // dividing by zero. Dividing the limit also avoids overflow in rows * n^4: n = 10 allows 13421
  // rows.
  if (n > 0 && (n > 1 << 7 || rows > limit / power(n, 4)))
    throw std::runtime_error("N4 * N5^4 must stay below 2^27 for a made case");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("cannot create the case folder " + dir);
  {
    std::ofstream dims(dir + "/dims.txt");
    dims << extents[0] << " " << extents[1] << " " << extents[2] << " " << rows << " " << n << "\n";
    if (!dims) throw std::runtime_error("cannot write " + dir + "/dims.txt");
  }
  for (int k = 1; k <= 4; ++k) {
    const std::int64_t cols = power(n, k);
    std::vector<double> f(static_cast<std::size_t>(rows * cols)), g(static_cast<std::size_t>(n * cols));
    for (std::int64_t p = 0; p < cols; ++p) {
      // Values depend on p only through q, so every arrangement of a tuple gets identical columns,
      // as symmetric derivative arrays require. With rows = 2, n = 2, k = 2, columns p = 1 and p =
      // 2 both have q = 2 and start with 2 + 5/8 = 2.625.
      const std::int64_t q = sorted_column(p, n, k);
      for (std::int64_t t = 0; t < rows; ++t)
        f[p * rows + t] = k + double(t + q * rows + 1) / double(rows * cols);
      // The fraction lies in (0, 1], so entries stay between -0.3 / (n * k) and 0.7 / (n * k),
      // with both signs possible.
      for (std::int64_t m = 0; m < n; ++m)
        g[p * n + m] = (double(m + q * n + 1) / double(n * cols) - 0.3) / double(n * k);
    }
    write_doubles(input_file(dir, k), f.data(), rows * cols);
    write_doubles(input_file(dir, k + 4), g.data(), n * cols);
  }
}

std::vector<std::string> prepare_outputs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec))
    throw std::runtime_error("cannot create the output folder " + dir +
                             (ec ? ": " + ec.message() : std::string()));
  std::vector<std::string> files;
  for (int k = 1; k <= 4; ++k) {
    files.push_back(dir + "/OUT" + std::to_string(k) + ".bin");
    // Opening for output creates the file or empties an existing one, so earlier results are lost
    // here, and an unwritable path is reported before any values are written.
    if (!std::ofstream(files.back(), std::ios::binary))
      throw std::runtime_error("cannot write " + files.back());
  }
  return files;
}

void write_doubles(const std::string& file, const double* values, std::int64_t count) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(sizeof(double) * count));
  if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace standin
