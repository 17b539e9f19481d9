/* Uses the installed C interface as a C host would, compiled as C99 through the package only:
 *  - varnholt_propagate on one variable and two rows against the chain rule in closed form
 *    (D1 = G1 F1, D2 = G1^2 F2 + G2 F1), with progress reported and two threads named;
 *  - refused calls: their status, identifier and the absence of a result;
 *  - an interrupt routine that asks to stop on its third poll;
 *  - the layout functions at order six, a plain value like any other;
 *  - varnholt_propagate at order six by the series method (the default there) on a linear map,
 *    D_k = g1^k F_k, and the fast method's refusal of that order;
 *  - the answers on one variable, in closed form: taylor by its name (varnholt_answer),
 *    varnholt_moments by its own function.
 * Prints one line per part and exits with the number of failed parts. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <varnholt/varnholt.h>

static int close_to(double a, double b) { return fabs(a - b) <= 1e-12 * (1 + fabs(b)); }

static int report(const char* part, int ok) {
  printf("%s: %s\n", part, ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}

static const double f1[2] = {0.7, -0.4}, f2[2] = {-1.3, 2.5}, g1 = 1.1, g2 = 0.3;
static const int64_t rows_dims[2] = {2, 1}, map_dims[2] = {1, 1};

static void count_reports(void* context, double done, double total) {
  (void)done;
  (void)total;
  ++*(int*)context;
}

static int check_propagate(varnholt_result** D) {
  const varnholt_array F[2] = {{f1, rows_dims, 2}, {f2, rows_dims, 2}};
  const varnholt_array G[2] = {{&g1, map_dims, 2}, {&g2, map_dims, 2}};
  varnholt_options* o = varnholt_options_new();
  int reports = 0, ok;
  varnholt_options_set_threads(o, 2);
  varnholt_options_set_progress(o, count_reports, &reports);
  ok = varnholt_propagate(F, 2, G, 2, 1, o, D, NULL) == VARNHOLT_OK;
  varnholt_options_free(o);
  if (!ok) return report("propagate", 0);
  ok = varnholt_result_count(*D) == 2 && varnholt_result_ndims(*D, 0) == 3 &&
       varnholt_result_dims(*D, 0)[0] == 2 && varnholt_result_elements(*D, 1) == 2 &&
       reports > 0;
  for (int t = 0; ok && t < 2; ++t)
    ok = close_to(varnholt_result_data(*D, 0)[t], g1 * f1[t]) &&
         close_to(varnholt_result_data(*D, 1)[t], g1 * g1 * f2[t] + g2 * f1[t]);
  return report("propagate", ok);
}

/* A refused call: the status, the identifier, and no result. */
static int refused(varnholt_status status, varnholt_result* result, varnholt_error* error,
                   const char* id) {
  const int ok = status == VARNHOLT_BAD_CALL && result == NULL && error != NULL &&
                 strcmp(varnholt_error_id(error), id) == 0 &&
                 strlen(varnholt_error_message(error)) > 0;
  if (!ok) printf("  expected %s, got %s\n", id, varnholt_error_id(error));
  varnholt_error_free(error);
  return ok;
}

static int check_refusals(void) {
  const int64_t transposed[2] = {1, 2};
  const varnholt_array bad[2] = {{f1, transposed, 2}, {f2, rows_dims, 2}};
  const varnholt_array F[2] = {{f1, rows_dims, 2}, {f2, rows_dims, 2}};
  const varnholt_array G[2] = {{&g1, map_dims, 2}, {&g2, map_dims, 2}};
  const double sigma = 1;
  const varnholt_array Sigma = {&sigma, map_dims, 2};
  varnholt_options* layout = varnholt_options_new();
  varnholt_options* output = varnholt_options_new();
  varnholt_result* result = NULL;
  varnholt_error* error = NULL;
  varnholt_status status;
  int ok;
  varnholt_options_set_layout(layout, "diagonal");
  varnholt_options_set_output(output, "median");
  status = varnholt_propagate(bad, 2, G, 2, 1, NULL, &result, &error);
  ok = refused(status, result, error, "varnholt:propagate:shape");
  status = varnholt_propagate(F, 2, G, 2, 1, layout, &result, &error);
  ok &= refused(status, result, error, "varnholt:propagate:optionValue");
  status = varnholt_moments(F, 2, &Sigma, output, &result, &error);
  ok &= refused(status, result, error, "varnholt:moments:optionValue");
  status = varnholt_answer("median", F, 2, &Sigma, NULL, &result, &error);
  ok &= refused(status, result, error, "varnholt:answer:name");
  status = varnholt_tuples(3, varnholt_max_order() + 1, NULL, &error);
  ok &= refused(status, NULL, error, "varnholt:layout:order");
  varnholt_options_free(layout);
  varnholt_options_free(output);
  return report("refused calls", ok);
}

/* A full F2 that is not symmetric is refused unless the check is turned off. */
static int check_symmetry(void) {
  const double F1[2] = {1, 0}, F2[4] = {0, 1, 2, 0}, G1[4] = {0.5, 0, 0, 0.5}, G2[8] = {0};
  const int64_t two[2] = {2, 2}, F2_dims[2] = {1, 4}, G2_dims[2] = {2, 4}, F1_dims[2] = {1, 2};
  const varnholt_array F[2] = {{F1, F1_dims, 2}, {F2, F2_dims, 2}};
  const varnholt_array G[2] = {{G1, two, 2}, {G2, G2_dims, 2}};
  varnholt_options* unchecked = varnholt_options_new();
  varnholt_result* result = NULL;
  varnholt_error* error = NULL;
  varnholt_status status = varnholt_propagate(F, 2, G, 2, 1, NULL, &result, &error);
  int ok = refused(status, result, error, "varnholt:propagate:notSymmetric");
  varnholt_options_set_check_symmetry(unchecked, 0);
  error = NULL;
  ok = ok && varnholt_propagate(F, 2, G, 2, 1, unchecked, &result, &error) == VARNHOLT_OK;
  varnholt_result_free(result);
  varnholt_options_free(unchecked);
  return report("symmetry check", ok);
}

static int polls = 0;
static int stop_on_third_poll(void* context) {
  (void)context;
  return ++polls >= 3;
}

static int check_interrupt(void) {
  enum { rows = 64, n = 6 };
  static double F1[rows * n], G1[n * n];
  const int64_t F_dims[2] = {rows, n}, G_dims[2] = {n, n};
  for (int i = 0; i < rows * n; ++i) F1[i] = 0.01 * (i % 7);
  for (int i = 0; i < n * n; ++i) G1[i] = i % (n + 1) == 0 ? 0.5 : 0.01;
  const varnholt_array F = {F1, F_dims, 2}, G = {G1, G_dims, 2};
  varnholt_options* o = varnholt_options_new();
  varnholt_result* result = NULL;
  varnholt_error* error = NULL;
  varnholt_options_set_method(o, "current");
  varnholt_options_set_interrupt(o, stop_on_third_poll, NULL);
  const varnholt_status status = varnholt_propagate(&F, 1, &G, 1, 100, o, &result, &error);
  const int ok = status == VARNHOLT_INTERRUPTED && result == NULL && polls == 3 &&
                 strcmp(varnholt_error_id(error), "varnholt:propagate:interrupted") == 0;
  varnholt_error_free(error);
  varnholt_options_free(o);
  return report("interrupt", ok);
}

/* Order six over two variables: 7 sorted tuples, 64 arrangements. */
static int check_layouts(void) {
  enum { k = 6, n = 2, rows = 3, full = 64 };
  const int64_t count = varnholt_tuple_count(n, k);
  double T[7 * k], A[rows * full], P[rows * 7], B[rows * full];
  int ok = count == 7 && varnholt_tuples(n, k, T, NULL) == VARNHOLT_OK && T[0] == 1 &&
           T[count * k - 1] == 2;
  for (int c = 0; c < full; ++c) {
    int ones = 0; /* the value of a column depends on its sorted tuple only: symmetric */
    for (int b = 0; b < k; ++b) ones += (c >> b) & 1;
    for (int r = 0; r < rows; ++r) A[r + rows * c] = 10.0 * r + ones;
  }
  ok = ok && varnholt_pack(A, rows, n, k, P, NULL) == VARNHOLT_OK &&
       varnholt_unpack(P, rows, n, k, B, NULL) == VARNHOLT_OK && memcmp(A, B, sizeof A) == 0;
  return report("layouts at order six", ok);
}

static int check_answers(const varnholt_result* D) {
  const int64_t scalar[2] = {1, 1}, dims[3] = {2, 1, 1};
  const varnholt_array arrays[2] = {{varnholt_result_data(D, 0), dims, 3},
                                    {varnholt_result_data(D, 1), dims, 3}};
  const double h = 0.25, s2 = 0.5;
  varnholt_result* Y = NULL;
  varnholt_result* m = NULL;
  varnholt_options* o = varnholt_options_new();
  int ok = varnholt_answer("taylor", arrays, 2, &(varnholt_array){&h, scalar, 2}, NULL, &Y,
                           NULL) == VARNHOLT_OK;
  varnholt_options_set_output(o, "variance");
  ok = ok && varnholt_moments(arrays, 2, &(varnholt_array){&s2, scalar, 2}, o, &m, NULL) ==
                 VARNHOLT_OK;
  for (int t = 0; ok && t < 2; ++t) {
    const double a = varnholt_result_data(D, 0)[t], b = varnholt_result_data(D, 1)[t];
    ok = close_to(varnholt_result_data(Y, 0)[t], a * h + b * h * h / 2) &&
         close_to(varnholt_result_data(m, 0)[t], b * s2 / 2) &&
         close_to(varnholt_result_data(m, 1)[t], a * a * s2 + b * b * s2 * s2 / 2);
  }
  varnholt_options_free(o);
  varnholt_result_free(Y);
  varnholt_result_free(m);
  return report("taylor and moments", ok);
}

/* One variable, six orders, a linear map: the k-th derivative of f(g1 x) is g1^k F_k. */
static int check_order_six(void) {
  static const double F[6] = {0.7, -1.3, 2.1, 0.4, -0.9, 1.6}, G[6] = {1.1, 0, 0, 0, 0, 0};
  varnholt_array Fv[6], Gv[6];
  for (int k = 0; k < 6; ++k) {
    Fv[k] = (varnholt_array){&F[k], map_dims, 2};
    Gv[k] = (varnholt_array){&G[k], map_dims, 2};
  }
  varnholt_result* D = NULL;
  varnholt_error* error = NULL;
  int ok = varnholt_propagate(Fv, 6, Gv, 6, 1, NULL, &D, NULL) == VARNHOLT_OK &&
           varnholt_result_count(D) == 6;
  for (int k = 0; ok && k < 6; ++k)
    ok = close_to(varnholt_result_data(D, k)[0], pow(1.1, k + 1) * F[k]);
  varnholt_result_free(D);
  D = NULL;
  varnholt_options* fast = varnholt_options_new();
  varnholt_options_set_method(fast, "fast");
  const varnholt_status status = varnholt_propagate(Fv, 6, Gv, 6, 1, fast, &D, &error);
  ok = refused(status, D, error, "varnholt:propagate:order") && ok;
  varnholt_options_free(fast);
  return report("order six", ok);
}

int main(void) {
  varnholt_result* D = NULL;
  int failures = check_propagate(&D);
  if (D != NULL) failures += check_answers(D);
  failures += check_refusals() + check_symmetry() + check_interrupt() + check_layouts() +
              check_order_six();
  varnholt_result_free(D);
  return failures;
}
