/*
 * Builds and reads MxArray values and runs a MEX library's entry point on them. The constructor of
 * MexLibrary loads the library and looks up two exports; call passes one of them to call_in_frame,
 * which brackets the run with an open and a close of the call frame and turns a caught exception
 * into an unsuccessful CallResult. The object must outlive its calls, since its destructor unloads
 * the code.
 */
#include "standin/mex_host.hpp"

#include <cstring>
#include <stdexcept>

#include "system/library_loader.hpp"

namespace standin {

using varnholt::system::find_entry;
using varnholt::system::load_library;
using varnholt::system::unload_library;

Array make_double(const std::vector<std::int64_t>& dims, const std::vector<double>& values) {
  Array a(create_array(kDoubleClass, dims));
  const std::int64_t n = numel_of(a.get());
  // Copies the smaller of the two counts: for dims {2, 3}, 4 values fill the first 4 elements and
  // 8 values are cut to 6.
  const std::int64_t m = static_cast<std::int64_t>(values.size()) < n
                             ? static_cast<std::int64_t>(values.size())
                             : n;
  if (m > 0) std::memcpy(data_of(a.get()), values.data(), sizeof(double) * m);
  return a;
}

Array make_scalar(double value) { return make_double({1, 1}, {value}); }

Array make_text(const std::string& text) {
  Array a(create_array(kCharClass, {1, static_cast<std::int64_t>(text.size())}));
  auto* chars = static_cast<std::uint16_t*>(data_of(a.get()));
  // One 16-bit character per byte, with no UTF-8 decoding; the cast stops sign extension, so byte
  // 0xE9 becomes 0x00E9, not 0xFFE9.
  for (std::size_t i = 0; i < text.size(); ++i)
    chars[i] = static_cast<unsigned char>(text[i]);
  return a;
}

Array make_cell(const std::vector<std::int64_t>& dims, std::vector<Array> elements) {
  Array a(create_array(kCellClass, dims));
  const std::int64_t n = numel_of(a.get());
  // release() gives the element up to the cell; elements past the cell's size stay owned by the
  // vector.
  for (std::int64_t i = 0; i < n && i < static_cast<std::int64_t>(elements.size()); ++i)
    set_cell(a.get(), i, elements[i].release());
  return a;
}

// The data is read as double with no class check, so the array must be of double class.
std::vector<double> values_of(MxArray* array) {
  const double* p = static_cast<const double*>(data_of(array));
  return std::vector<double>(p, p + numel_of(array));
}

namespace {

// The platform's libmx and libmex are in the process before any library loads, as in the
// platform itself, where a library's imports bind to them by name: one routine of each, taken
// here, makes this host import both.
void hold_platform_libraries() {
  // volatile makes the stores below ones the compiler must keep, and with them the references to
  // both routines.
  [[maybe_unused]] static void* volatile held[2];
  held[0] = reinterpret_cast<void*>(&MXGETPR);
  held[1] = reinterpret_cast<void*>(&MEXERRMSGIDANDTXT);
}

}  // namespace

MexLibrary::MexLibrary(const std::string& file) {
  hold_platform_libraries();
  handle_ = load_library(file, reinterpret_cast<const void*>(&MXGETPR));
  mex_function_ = reinterpret_cast<MexFunctionFn*>(find_entry(handle_, "MEXFUNCTION"));
  api_version_ = reinterpret_cast<MexApiVersionFn*>(find_entry(handle_, "MEXFILEREQUIREDAPIVERSION"));
  if (mex_function_ == nullptr || api_version_ == nullptr) {
    // A constructor that throws gets no destructor call, so the handle is released here.
    unload_library(handle_);
    throw std::runtime_error(file + " does not export MEXFUNCTION and MEXFILEREQUIREDAPIVERSION");
  }
}

MexLibrary::~MexLibrary() { unload_library(handle_); }

std::pair<std::int32_t, std::int32_t> MexLibrary::api_version() const {
  std::int32_t release = 0, api = 0;
  api_version_(&release, &api);
  return {release, api};
}

CallResult MexLibrary::call(std::int64_t nlhs, const std::vector<MxArray*>& inputs) const {
  return call_in_frame(mex_function_, nlhs, inputs);
}

CallResult call_in_frame(const EntryPoint& entry, std::int64_t nlhs,
                         const std::vector<MxArray*>& inputs) {
  const std::int64_t nrhs = static_cast<std::int64_t>(inputs.size());
  // A MEX function may set its first output even when nlhs is 0, so there is at least one slot;
  // nlhs itself is passed unchanged.
  std::vector<MxArray*> plhs(nlhs < 1 ? 1 : static_cast<std::size_t>(nlhs), nullptr);
  CallResult result;
  open_call_frame();
  try {
    entry(&nlhs, plhs.data(), &nrhs, inputs.data());
    result.ok = true;
  } catch (const MexError& e) {
    result.error_id = e.id();
    result.error_message = e.message();
  } catch (const std::exception& e) {
    result.error_id = "standin:uncaught";
    result.error_message = e.what();
  }
  // Outputs set before an error are dropped: close_call_frame then sees only nulls.
  if (!result.ok) plhs.assign(plhs.size(), nullptr);
  close_call_frame(plhs);
  if (result.ok)
    for (MxArray* a : plhs) result.outputs.emplace_back(a);
  return result;
}

}  // namespace standin
