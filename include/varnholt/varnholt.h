/* The plain C interface of the calls by name: varnholt_propagate, varnholt_pack,
 * varnholt_unpack, varnholt_tuples and the answer functions (varnholt_answer; varnholt_taylor
 * and varnholt_moments), for any host that calls C (a Julia, R or Fortran binding, Python's
 * ctypes). Opaque handles, status codes with an
 * identifier and a message, C types only; the same checks, identifiers and bits as every other
 * host, since it runs the same engine.
 *
 * Arrays are column-major doubles described by varnholt_array: data, extents, their number. An
 * array is read in the layout its shape shows, as the other hosts read it (full [rows, n, ..., n]
 * or [rows, n^k], packed [rows, C(n+k-1, k)]).
 *
 * Every call returns VARNHOLT_OK or a status; when it fails and `error` is not null, *error
 * receives a handle with the identifier (for instance "varnholt:propagate:shape") and the
 * message, to be freed with varnholt_error_free. Results come in a varnholt_result handle, freed
 * with varnholt_result_free. Orders are plain values from 1 to varnholt_max_order(); nothing in
 * this interface is sized by an order. */
#ifndef VARNHOLT_VARNHOLT_H
#define VARNHOLT_VARNHOLT_H

#include <stdint.h>

#if defined(VARNHOLT_EXPORT_KERNELS) && !defined(_WIN32)
#define VARNHOLT_C_API __attribute__((visibility("default")))
#else
#define VARNHOLT_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum varnholt_status {
  VARNHOLT_OK = 0,
  VARNHOLT_BAD_CALL = 1,      /* the arguments do not fit together; nothing was computed */
  VARNHOLT_OUT_OF_MEMORY = 2, /* the outputs or the workspace could not be had */
  VARNHOLT_INTERRUPTED = 3,   /* the interrupt routine asked to stop */
  VARNHOLT_FAILED = 4         /* anything else */
} varnholt_status;

/* A column-major array of doubles held by the caller. */
typedef struct varnholt_array {
  const double* data;
  const int64_t* dims;
  int ndims;
} varnholt_array;

typedef struct varnholt_error varnholt_error;
typedef struct varnholt_options varnholt_options;
typedef struct varnholt_result varnholt_result;

/* ---- errors ---- */
VARNHOLT_C_API const char* varnholt_error_id(const varnholt_error* error);
VARNHOLT_C_API const char* varnholt_error_message(const varnholt_error* error);
VARNHOLT_C_API void varnholt_error_free(varnholt_error* error);

/* ---- options: created with every option at its default ---- */
VARNHOLT_C_API varnholt_options* varnholt_options_new(void);
VARNHOLT_C_API void varnholt_options_free(varnholt_options* options);
/* Highest order computed or summed; 0 (the default): as many as the arrays given. */
VARNHOLT_C_API void varnholt_options_set_order(varnholt_options* options, int order);
/* Threads, the calling thread included: from 1 to 256 as named (more run 256), below 1 (the
 * default) the call's own choice, at most the processors this process may use. */
VARNHOLT_C_API void varnholt_options_set_threads(varnholt_options* options, double threads);
/* propagate: the step counts whose state is returned (count 0: none); default {steps}. */
VARNHOLT_C_API void varnholt_options_set_keep(varnholt_options* options, const int64_t* keep,
                                              int64_t count);
/* propagate: "full" (default) or "packed" outputs; "auto" (default: "fast" up to order four,
 * "series" above), "fast", "series" (every order), "current" or "legacy". A name that is none of
 * these is refused by the call (varnholt:propagate:optionValue). */
VARNHOLT_C_API void varnholt_options_set_layout(varnholt_options* options, const char* layout);
VARNHOLT_C_API void varnholt_options_set_method(varnholt_options* options, const char* method);
/* propagate: outputs D1..D_outputs; 0 (default): every order computed. */
VARNHOLT_C_API void varnholt_options_set_outputs(varnholt_options* options, int outputs);
/* taylor: the constant terms f0, [N4, slots] or [N4, 1], added to every point (default none);
 * the array is read during the call, not copied. */
VARNHOLT_C_API void varnholt_options_set_value(varnholt_options* options,
                                               const varnholt_array* value);
/* moments: "covariance" (default) or "variance". */
VARNHOLT_C_API void varnholt_options_set_output(varnholt_options* options, const char* output);
/* propagate, taylor, moments: nonzero (the default) refuses a full array of order 2 and up
 * whose entry differs from the entry at the sorted arrangement of its trailing indices by more
 * than 1e-10 times the largest magnitude of its row (varnholt:FUNCTION:notSymmetric, naming the
 * first such entry); 0 skips the check. varnholt_pack always checks. */
VARNHOLT_C_API void varnholt_options_set_check_symmetry(varnholt_options* options, int check);
/* Called on the calling thread now and then: work done so far of total. */
VARNHOLT_C_API void varnholt_options_set_progress(varnholt_options* options,
                                                  void (*progress)(void* context, double done,
                                                                   double total),
                                                  void* context);
/* Called on the calling thread now and then; a nonzero return abandons the call, which then
 * returns VARNHOLT_INTERRUPTED. */
VARNHOLT_C_API void varnholt_options_set_interrupt(varnholt_options* options,
                                                   int (*interrupt)(void* context),
                                                   void* context);

/* ---- results: a list of arrays owned by the handle ---- */
VARNHOLT_C_API int varnholt_result_count(const varnholt_result* result);
VARNHOLT_C_API const double* varnholt_result_data(const varnholt_result* result, int i);
VARNHOLT_C_API int varnholt_result_ndims(const varnholt_result* result, int i);
VARNHOLT_C_API const int64_t* varnholt_result_dims(const varnholt_result* result, int i);
VARNHOLT_C_API int64_t varnholt_result_elements(const varnholt_result* result, int i);
VARNHOLT_C_API void varnholt_result_free(varnholt_result* result);

/* ---- the calls; options may be null (every default) ---- */

/* The highest order of the calls by name. */
VARNHOLT_C_API int varnholt_max_order(void);

/* D1..Dk after `steps` steps (result: one array per output, Dj [N4, slots, ...]). F[0..F_count)
 * the rows' arrays F1.., G[0..G_count) the map's arrays G1... */
VARNHOLT_C_API varnholt_status varnholt_propagate(const varnholt_array* F, int F_count,
                                                  const varnholt_array* G, int G_count,
                                                  int64_t steps, const varnholt_options* options,
                                                  varnholt_result** result,
                                                  varnholt_error** error);

/* C(n+k-1, k), the sorted tuples of order k over n variables (INT64_MAX when it overflows). */
VARNHOLT_C_API int64_t varnholt_tuple_count(int64_t n, int k);
/* The sorted tuples, one-based: T [count, k] column-major (count = varnholt_tuple_count). */
VARNHOLT_C_API varnholt_status varnholt_tuples(int64_t n, int k, double* T, varnholt_error** error);
/* P [rows, C(n+k-1, k)] from A [rows, n^k], and back; exact copies. */
VARNHOLT_C_API varnholt_status varnholt_pack(const double* A, int64_t rows, int64_t n, int k,
                                             double* P, varnholt_error** error);
VARNHOLT_C_API varnholt_status varnholt_unpack(const double* P, int64_t rows, int64_t n, int k,
                                               double* A, varnholt_error** error);

/* The answer function `name` computed from propagated arrays D[0..D_count) and one more array
 * X: "taylor" (X = H), "moments" (X = Sigma), any answer of the libraries varnholt_NAME by its
 * NAME. The options it takes are read from `options` as the other hosts read them, in the order
 * of its description, with the same identifiers and messages; the others are not read. result:
 * one array per output. A name that is no answer function's is refused
 * (varnholt:answer:name). */
VARNHOLT_C_API varnholt_status varnholt_answer(const char* name, const varnholt_array* D,
                                               int D_count, const varnholt_array* X,
                                               const varnholt_options* options,
                                               varnholt_result** result, varnholt_error** error);

/* Y [N4, slots, P] (one array) = the Taylor polynomial of every row and slot of D[0..D_count)
 * at every column of H [N5, P]: varnholt_answer("taylor", ...). */
VARNHOLT_C_API varnholt_status varnholt_taylor(const varnholt_array* D, int D_count,
                                               const varnholt_array* H,
                                               const varnholt_options* options,
                                               varnholt_result** result, varnholt_error** error);

/* The mean [N4, slots] and the covariance [N4, N4, slots] (or variance [N4, slots]) of that
 * polynomial for a Gaussian displacement of covariance Sigma [N5, N5] (two arrays):
 * varnholt_answer("moments", ...). */
VARNHOLT_C_API varnholt_status varnholt_moments(const varnholt_array* D, int D_count,
                                                const varnholt_array* Sigma,
                                                const varnholt_options* options,
                                                varnholt_result** result, varnholt_error** error);

#ifdef __cplusplus
}
#endif

#endif /* VARNHOLT_VARNHOLT_H */
