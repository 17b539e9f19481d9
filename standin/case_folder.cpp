#include "standin/case_folder.hpp"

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

// A UTF-8 name as the system's path (wide on Windows).
fs::path path_of(const std::string& utf8) { return fs::u8path(utf8); }

std::string input_file(const std::string& dir, int k) {
  return dir + "/IN" + std::to_string(k) + ".bin";
}

// Whether the folder of `file` lists its name: a name the system cannot examine (a FIFO under
// Wine, a dangling link) is listed though its status says there is no such file.
bool listed(const std::string& file) {
  const fs::path path = path_of(file), folder = path.has_parent_path() ? path.parent_path() : ".";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == path.filename()) return true;
  return false;
}

// What keeps `file` from being read or replaced as a plain file ("" when it is one or is
// missing): opening a FIFO waits for a writer, and a directory reads as an error that names
// no file.
std::string not_a_regular_file(const std::string& file) {
  std::error_code ec;
  const fs::file_status st = fs::status(path_of(file), ec);
  switch (st.type()) {
    case fs::file_type::not_found:
      return listed(file) ? file + " is not a regular file" : "";
    case fs::file_type::regular:
      return "";
    case fs::file_type::directory:
      return file + " is a directory, not a file";
    case fs::file_type::fifo:
      return file + " is a FIFO, not a regular file";
    default:
      return file + (ec ? " cannot be examined: " + ec.message() : " is not a regular file");
  }
}

void require_regular_or_missing(const std::string& file) {
  const std::string why = not_a_regular_file(file);
  if (!why.empty()) throw std::runtime_error(why);
}

// Raw float64 values of a file; a missing file holds none.
std::vector<double> read_doubles(const std::string& file) {
  std::error_code ec;
  require_regular_or_missing(file);
  if (!fs::exists(path_of(file), ec)) return {};
  std::ifstream in(path_of(file), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % sizeof(double) != 0)
    throw std::runtime_error(file + " holds " + std::to_string(bytes.size()) +
                             " bytes, not a whole number of float64 values");
  std::vector<double> values(bytes.size() / sizeof(double));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), bytes.size());
  return values;
}

// The five numbers of dims.txt, separated by white space.
void read_dims(const std::string& file, double* scalars) {
  require_regular_or_missing(file);
  std::ifstream in(path_of(file));
  if (!in) throw std::runtime_error(file + " is missing");
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.size() != 5)
    throw std::runtime_error(file + " must hold exactly five numbers (N1 N2 N3 N4 N5); it holds " +
                             std::to_string(words.size()));
  for (int i = 0; i < 5; ++i) {
    char* end = nullptr;
    scalars[i] = std::strtod(words[i].c_str(), &end);
    if (end == words[i].c_str() || *end != '\0')
      throw std::runtime_error(file + ": \"" + words[i] + "\" is not a number");
  }
}

// Column of the sorted arrangement of the k-index tuple flattened at p (first index fastest):
// the tuple's indices in nondecreasing order, i1 <= i2 <= ... .
std::int64_t sorted_column(std::int64_t p, std::int64_t n, int k) {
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
  if (!fs::is_directory(path_of(dir), ec)) throw std::runtime_error("case folder " + dir + " is missing");
  StoredCase c;
  read_dims(dir + "/dims.txt", c.scalars);
  for (int k = 1; k <= 8; ++k) c.inputs[k - 1] = read_doubles(input_file(dir, k));
  return c;
}

void write_case(const std::string& dir, const std::int64_t extents[5]) {
  const std::int64_t rows = extents[3], n = extents[4];
  // IN1..IN4 hold rows * n^k values and IN5..IN8 n * n^k: (rows + n) * (n + n^2 + n^3 + n^4)
  // in all. Keep a made case within 2^27 of them (1 GiB).
  const std::int64_t limit = std::int64_t{1} << 27;
  if (n > 0 && (n > 1 << 7 || rows > limit ||
                (rows + n) > limit / (n + power(n, 2) + power(n, 3) + power(n, 4))))
    throw std::runtime_error(
        "the inputs of a made case must stay below 2^27 values: (N4 + N5) * (N5 + N5^2 + N5^3 + "
        "N5^4) is too large");
  std::error_code ec;
  fs::create_directories(path_of(dir), ec);
  if (!fs::is_directory(path_of(dir), ec))
    throw std::runtime_error("cannot create the case folder " + dir);
  {
    std::ofstream dims(path_of(dir + "/dims.txt"));
    dims << extents[0] << " " << extents[1] << " " << extents[2] << " " << rows << " " << n << "\n";
    if (!dims) throw std::runtime_error("cannot write " + dir + "/dims.txt");
  }
  for (int k = 1; k <= 4; ++k) {
    const std::int64_t cols = power(n, k);
    std::vector<double> f(static_cast<std::size_t>(rows * cols)), g(static_cast<std::size_t>(n * cols));
    for (std::int64_t p = 0; p < cols; ++p) {
      const std::int64_t q = sorted_column(p, n, k);
      for (std::int64_t t = 0; t < rows; ++t)
        f[p * rows + t] = k + double(t + q * rows + 1) / double(rows * cols);
      for (std::int64_t m = 0; m < n; ++m)
        g[p * n + m] = (double(m + q * n + 1) / double(n * cols) - 0.3) / double(n * k);
    }
    write_doubles(input_file(dir, k), f.data(), rows * cols);
    write_doubles(input_file(dir, k + 4), g.data(), n * cols);
  }
}

// The outputs are written under temporary names and renamed once all are written, so a call
// that fails leaves the outputs of an earlier one as they were.
std::string part_name(const std::string& file) {
  return file + ".part";
}

// Where an earlier output waits while the new ones are renamed into place.
std::string earlier_name(const std::string& file) {
  return file + ".prev";
}

std::string output_file(const std::string& dir, int k) {
  return dir + "/OUT" + std::to_string(k) + ".bin";
}

std::vector<std::string> output_part_files(const std::string& dir) {
  std::vector<std::string> parts;
  for (int k = 1; k <= 4; ++k) parts.push_back(part_name(output_file(dir, k)));
  return parts;
}

std::vector<std::string> prepare_outputs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(path_of(dir), ec);
  if (!fs::is_directory(path_of(dir), ec))
    throw std::runtime_error("cannot create the output folder " + dir +
                             (ec ? ": " + ec.message() : std::string()));
  std::vector<std::string> files;
  for (int k = 1; k <= 4; ++k) {
    files.push_back(output_file(dir, k));
    require_regular_or_missing(files.back());
    require_regular_or_missing(part_name(files.back()));
  }
  for (std::size_t k = 0; k < files.size(); ++k)
    if (!std::ofstream(path_of(part_name(files[k])), std::ios::binary)) {
      discard_outputs(files);
      throw std::runtime_error("cannot write " + part_name(files[k]));
    }
  return files;
}

void discard_outputs(const std::vector<std::string>& files) {
  std::error_code ec;
  for (const std::string& f : files)
    fs::remove(path_of(part_name(f)), ec);
}

namespace {

void rename_or_throw(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(path_of(from), path_of(to), ec);
  if (ec) throw std::runtime_error("cannot rename " + from + " to " + to + ": " + ec.message());
}

// Renames every temporary file to its output's name, all or nothing: the earlier outputs are
// moved aside first, and a rename that fails moves every file back where it was.
void rename_all(const std::vector<std::string>& files) {
  const std::size_t n = files.size();
  std::vector<bool> moved_aside(n, false), renamed(n, false);
  try {
    for (std::size_t k = 0; k < n; ++k) {
      std::error_code ec;
      if (!fs::exists(path_of(files[k]), ec)) continue;
      rename_or_throw(files[k], earlier_name(files[k]));
      moved_aside[k] = true;
    }
    for (std::size_t k = 0; k < n; ++k) {
      rename_or_throw(part_name(files[k]), files[k]);
      renamed[k] = true;
    }
  } catch (...) {
    std::error_code ec;
    for (std::size_t k = 0; k < n; ++k) {
      if (renamed[k]) fs::rename(path_of(files[k]), path_of(part_name(files[k])), ec);
      if (moved_aside[k]) fs::rename(path_of(earlier_name(files[k])), path_of(files[k]), ec);
    }
    throw;
  }
  std::error_code ec;
  for (std::size_t k = 0; k < n; ++k)
    if (moved_aside[k]) fs::remove(path_of(earlier_name(files[k])), ec);
}

}  // namespace

void write_outputs(const std::vector<std::string>& files, const double* const values[],
                   const std::int64_t counts[]) {
  for (std::size_t k = 0; k < files.size(); ++k)
    write_doubles(part_name(files[k]), values[k], counts[k]);
  rename_all(files);
}

void write_doubles(const std::string& file, const double* values, std::int64_t count) {
  std::ofstream out(path_of(file), std::ios::binary);
  out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(sizeof(double) * count));
  if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace standin
