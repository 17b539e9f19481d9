%VARNHOLT_MOMENTS  Exact mean and covariance of propagated Taylor polynomials, Gaussian input.
%
%   [m, C] = varnholt_moments(D, Sigma)
%   [m, v] = varnholt_moments(D, Sigma, 'Output', 'variance')
%   [...] = varnholt_moments(D, Sigma, Name, Value, ...)
%
%   D = {D1, ..., Dk} (k <= 12) as varnholt_propagate returns them (see
%   varnholt_taylor: D1 [N4, slots, N5], Dj full or packed, each read in the
%   layout its shape shows). For a displacement eps ~ N(0, Sigma), Sigma
%   [N5, N5] symmetric positive semidefinite (rank deficient allowed), p(eps)
%   is the order-k Taylor polynomial of every row and slot without its
%   constant term, as varnholt_taylor(D, eps) evaluates it. Returns, exactly
%   (in closed form, no sampling):
%     m [N4, slots]       the means E p(eps)
%     C [N4, N4, slots]   the covariance across the rows of each slot, or
%     v [N4, slots]       the variances, with 'Output', 'variance'.
%   With a constant term f0, the mean is f0 + m; the covariance is the same.
%
%   Method: Sigma = L*L' from its symmetric eigendecomposition (eigenvalues
%   within 16*N5*eps*max|lambda| of zero count as zero), computed on Sigma
%   scaled by a power of two near one, so that every scale gives the same
%   answer; every Dj is
%   contracted with L one index at a time, which writes p in z ~ N(0, I);
%   in the Hermite basis of z the mean is the constant coefficient and the
%   covariance the sum over orders j of the inner products of the order-j
%   coefficient tensors, times j!. The order-i coefficient is
%   sum over q >= 0 of tr^q E(i+2q) / (2^q q!), E(j) the contracted Dj and
%   tr^q contracting q pairs of its indices, so no Gaussian moment of order
%   up to 2k is formed: the covariance of an order-k polynomial costs no more
%   than its order-k tensors. Every sum runs in a fixed order: the same
%   bits on every run and for every thread count; C is exactly symmetric and
%   its diagonal has the bits of v.
%
%   Memory beyond the outputs (bytes; m the rank of Sigma, Pj(x) = C(x+j-1, j)):
%     8 * N4 * slots * (P1(m) + ... + Pk(m)), twice with the covariance
%   + per thread 64 * (Pk(N5) + m * (P(k-1)(N5) + ... + P1(N5)))
%              + 64 * (the sum over j = 2..k, q = 1..j/2 of P(j-2q)(m))
%   (the rows run in blocks of 8; at N5 = m = 20, order four, 2.8 MB a
%   thread, order six 80 MB; at N5 = m = 6, order twelve, 5.9 MB); the
%   threads are fewer where their workspaces would pass 4 GiB. The symmetric
%   part of a full Dj is copied, 8 * N4 * slots * Pj(N5), and the sorted
%   tuples of every order are listed, (4j + 8) * (Pj(N5) + Pj(m)) bytes of
%   order j, with step tables of 8 * N5 * (the sum over j, q < j of
%   P(j-q-1)(N5)). The contractions
%   cost N5 * (the sum over j, q < j of P(q+1)(m) * P(j-q-1)(N5))
%   multiply-adds a row, the covariance about half of N4^2 * slots *
%   (P1(m) + ... + Pk(m)). The eigendecomposition of Sigma takes 24 * N5^2
%   while it runs.
%
%   Options (names in any case):
%     'Output'   'covariance' (default) or 'variance'.
%     'Order'    highest order of the polynomial, 1..k (default numel(D)).
%     'Threads'  threads over blocks of rows, a whole number (at most 256
%                run); below 1 (default) chosen from the size of the call.
%                Never changes a bit.
%     'CheckSymmetry'  true (default): every full Dj of order 2 and up
%                 must be symmetric in its trailing indices, as every method
%                 takes it to be: an entry that differs from the entry at the
%                 sorted arrangement of its indices by more than 1e-10 times
%                 the largest magnitude of its row in that array is an error
%                 (notSymmetric) that names the first such entry. false skips
%                 the check, a pass over every full Dj.
%
%   Errors (identifier varnholt:moments:NAME, nothing created before):
%     nInput, nOutput, inputType, arrayCount, option, optionValue
%     outOfMemory    the outputs and the memory above do not fit the memory
%                    and swap available (checked before either is allocated)
%     shape          D or Sigma of the wrong shape (role, expected and actual)
%     notFinite      Sigma holds NaN or Inf
%     notSymmetric   Sigma(a, b) and Sigma(b, a) differ beyond 16 eps max|Sigma|,
%                    or a full Dj is not symmetric (see 'CheckSymmetry')
%     indefinite     an eigenvalue of Sigma below -16*N5*eps*max|lambda|
%     notConverged   the eigendecomposition did not converge (not seen in practice)
%
%   Stopping a call: Ctrl-C stops it within a fraction of a second in
%   Octave. MATLAB gives MEX files no documented way to see Ctrl-C: there a
%   call runs to its end (or to its error), so split long work into shorter
%   calls.
%
%   Example: the demo's model, the standard deviation of the log total
%   population after 0..8 steps when the start is uncertain:
%     [F, G] = varnholt_predator_prey();
%     D = cell(1, 4); [D{:}] = varnholt_propagate(F, G, 8, 'Keep', 0:8);
%     [m, v] = varnholt_moments(D, 0.01^2 * eye(2), 'Output', 'variance');
%     sqrt(v)     % one value per horizon
%
%   See also VARNHOLT_TAYLOR, VARNHOLT_PROPAGATE.

% Tests: run with "test varnholt_moments" (the libraries must be on the path).

%!function D = symmetric_arrays (N4, N5, k, values)
%!  ## Dj [N4, 1, N5, ..., N5], symmetric, its sorted tuples taking the given values.
%!  D = cell (1, k);
%!  for j = 1:k
%!    P = reshape (values(j, 1:N4*nchoosek (N5+j-1, j)), N4, []);
%!    D{j} = reshape (varnholt_unpack (P, N5, j), [N4, 1, N5 * ones(1, j), 1]);
%!  endfor
%!endfunction

%!function M = gaussian_moment (a, b, S)
%!  ## E[x^a y^b], (x, y) ~ N(0, S): the pairings with k pairs (x, y), counted exactly.
%!  M = 0;
%!  for k = 0:min (a, b)
%!    if (mod (a - k, 2) == 0 && mod (b - k, 2) == 0)
%!      M += factorial (a) * factorial (b) / (factorial (k) * factorial (a - k) * factorial (b - k)) ...
%!           * S(1, 2)^k * prod (1:2:a-k-1) * S(1, 1)^((a-k)/2) * prod (1:2:b-k-1) * S(2, 2)^((b-k)/2);
%!    endif
%!  endfor
%!endfunction

%!test
%! ## Two variables: mean and covariance from the Gaussian moments of each monomial
%! values = [3 -2 5 1 -1 2 4 -3 1 2 -2 3 1 2 -1; 2 1 -3 4 -1 2 -2 1 3 -1 2 1 -2 1 3] / 4;
%! values = repmat (values, 2, 1);
%! S = [2 1; 1 3] / 8;
%! for k = 1:4
%!   D = symmetric_arrays (2, 2, k, values);
%!   ## c{t}(a+1, b+1): coefficient of x^a y^b in the polynomial of row t
%!   c = {zeros(5), zeros(5)};
%!   for j = 1:k
%!     T = varnholt_tuples (2, j); P = varnholt_pack (reshape (D{j}, 2, []), j);
%!     for r = 1:rows (T)
%!       a = sum (T(r, :) == 1); b = j - a;
%!       for t = 1:2
%!         c{t}(a+1, b+1) += P(t, r) / (factorial (a) * factorial (b));
%!       endfor
%!     endfor
%!   endfor
%!   E = @(u) sum (sum (u .* arrayfun (@(a, b) gaussian_moment (a, b, S), (0:4)' * ones (1, 5), ones (5, 1) * (0:4))));
%!   m = [E(c{1}); E(c{2})];
%!   C = zeros (2);
%!   for t = 1:2
%!     for s = 1:2
%!       second = 0;
%!       for a1 = 0:4, for b1 = 0:4-a1, for a2 = 0:4, for b2 = 0:4-a2
%!         second += c{t}(a1+1, b1+1) * c{s}(a2+1, b2+1) * gaussian_moment (a1+a2, b1+b2, S);
%!       endfor, endfor, endfor, endfor
%!       C(t, s) = second - m(t) * m(s);
%!     endfor
%!   endfor
%!   [m_got, C_got] = varnholt_moments (D, S);
%!   assert (m_got, m, -1e-13);
%!   assert (C_got, C, -1e-13);
%!   [m_v, v] = varnholt_moments (D, S, "Output", "variance");
%!   assert (isequal (m_v, m_got) && isequal (v, diag (C_got)) && isequal (C_got, C_got'));
%! endfor

%!test
%! ## Two variables, every order to twelve: full arrays with a value per ordered tuple against the
%! ## Gaussian moments of each monomial of the polynomial
%! S = [3 1; 1 2] / 10;
%! for k = [1, 5, 8, 12]
%!   M = zeros (2*k + 1);   # M(a+1, b+1) = E[x^a y^b]
%!   for a = 0:2*k
%!     for b = 0:2*k
%!       M(a+1, b+1) = gaussian_moment (a, b, S);
%!     endfor
%!   endfor
%!   D = cell (1, k);
%!   c = {zeros(k+1), zeros(k+1), zeros(k+1)};   # c{t}(a+1, b+1): coefficient of x^a y^b
%!   for j = 1:k
%!     A = reshape (cos ((1:3*2^j) * (j + 0.5)), 3, 2^j);
%!     D{j} = reshape (A, [3, 1, 2 * ones(1, j), 1]);
%!     for f = 0:2^j-1
%!       b = sum (bitget (f, 1:j)); a = j - b;
%!       for t = 1:3
%!         c{t}(a+1, b+1) += A(t, f+1) / factorial (j);
%!       endfor
%!     endfor
%!   endfor
%!   m = cellfun (@(u) sum (sum (u .* M(1:k+1, 1:k+1))), c)';
%!   C = zeros (3);
%!   for t = 1:3
%!     for s = 1:3
%!       for a = 0:k
%!         for b = 0:k-a
%!           C(t, s) += c{t}(a+1, b+1) * sum (sum (c{s} .* M(a+1:a+k+1, b+1:b+k+1)));
%!         endfor
%!       endfor
%!       C(t, s) -= m(t) * m(s);
%!     endfor
%!   endfor
%!   [m_got, C_got] = varnholt_moments (D, S, "CheckSymmetry", false);
%!   assert (m_got, m, 1e-12 * max (abs (m)));
%!   assert (C_got, C, 1e-12 * max (abs (C(:))));
%! endfor

%!test
%! ## From varnholt_propagate at order twelve to the answers: f(x) = exp(x) - 1 through
%! ## g(x) = x/2 is sum over j of (x/2^v)^j / j! after v steps, whose moments for x ~ N(0, s)
%! ## follow from E x^(2q) = (2q-1)!! s^q
%! K = 12; s = 0.3; c = 2 .^ -(0:2);
%! D = cell (1, K);
%! [D{:}] = varnholt_propagate (num2cell (ones (1, K)), [{0.5}, num2cell(zeros (1, K-1))], 2, ...
%!                              "Keep", 0:2);
%! moment = @(n) (mod (n, 2) == 0) * prod (1:2:n-1) * s^(n/2);
%! m = zeros (1, 3); second = zeros (1, 3);
%! for i = 1:K
%!   m += c.^i / factorial (i) * moment (i);
%!   for j = 1:K
%!     second += c.^(i+j) / (factorial (i) * factorial (j)) * moment (i + j);
%!   endfor
%! endfor
%! [m_got, v_got] = varnholt_moments (D, s, "Output", "variance");
%! assert (m_got, m, -1e-14);
%! assert (v_got, second - m.^2, -1e-14);
%! h = [0.5, -1];
%! j = reshape (1:K, 1, 1, K);
%! assert (squeeze (varnholt_taylor (D, h)), sum ((c' * h) .^ j ./ factorial (j), 3), -1e-15);

%!test
%! ## Monte Carlo of the polynomial, N5 = 6, every order, full and packed, a rank-deficient
%! ## Sigma: mean, variances and the covariance within four standard errors of the samples
%! N5 = 6; N4 = 2; samples = 1e6;
%! randn ("state", 7);
%! values = 0.5 * randn (4, 2 * nchoosek (N5 + 3, 4));
%! D = symmetric_arrays (N4, N5, 4, values);
%! packed = cellfun (@(A, j) reshape (varnholt_pack (reshape (A, N4, []), j), N4, 1, []), ...
%!                   D, num2cell (1:4), "UniformOutput", false);
%! B = randn (N5, 3);
%! factors = {chol(eye(N5) + B*B'/3)'/2, B/2};   # full rank, rank 3
%! for f = factors
%!   L = f{1}; Sigma = L * L';
%!   X = L * randn (columns (L), samples);
%!   for k = 1:4
%!     [m, C] = varnholt_moments (D, Sigma, "Order", k);
%!     [m_p, C_p] = varnholt_moments (packed, Sigma, "Order", k);
%!     assert (isequal (m_p, m) && isequal (C_p, C));
%!     Y = reshape (varnholt_taylor (packed, X, "Order", k), N4, samples);
%!     dev = Y - mean (Y, 2);
%!     se_mean = sqrt (var (Y, 0, 2) / samples);
%!     assert (abs (mean (Y, 2) - m) < 4 * se_mean);
%!     for t = 1:N4
%!       for s = t:N4
%!         prod_ts = dev(t, :) .* dev(s, :);
%!         se = std (prod_ts) / sqrt (samples);
%!         assert (abs (mean (prod_ts) - C(t, s)) < 4 * se, "k %d, C(%d, %d)", k, t, s);
%!       endfor
%!     endfor
%!   endfor
%! endfor

%!test
%! ## Threads, Order and a zero Sigma
%! randn ("state", 3);
%! D = symmetric_arrays (37, 5, 4, randn (4, 37 * nchoosek (8, 4)));
%! S = eye (5) / 10 + 0.02;
%! [m, C] = varnholt_moments (D, S, "Threads", 1);
%! for t = [2, 5, 0]
%!   [m_t, C_t] = varnholt_moments (D, S, "Threads", t);
%!   assert (isequal (m_t, m) && isequal (C_t, C));
%! endfor
%! [m3, C3] = varnholt_moments (D, S, "Order", 3);
%! [m3d, C3d] = varnholt_moments (D(1:3), S);
%! assert (isequal (m3, m3d) && isequal (C3, C3d));
%! [m0, C0] = varnholt_moments (D, zeros (5));
%! assert (isequal (m0, zeros (37, 1)) && isequal (C0, zeros (37)));
%! [m1, v1] = varnholt_moments ({ones(2, 3, 1) * 2}, 4, "Output", "variance");
%! assert (size (m1), [2, 3]);
%! assert (v1, 16 * ones (2, 3));

%!error <D must be a cell array> varnholt_moments (1, 1)
%!test
%! ## Errors: identifier and message, in one table
%! D = {ones(2, 1, 3), ones(2, 1, 6)};
%! cases = {
%!   {D},                                        "nInput",       "two inputs";
%!   {D, 1, "Output"},                           "nInput",       "two inputs";
%!   {{}, eye(3)},                               "arrayCount",   "holds 0";
%!   {{1, "a"}, 1},                              "inputType",    "D{2}";
%!   {D, "abc"},                                 "inputType",    "Sigma must be";
%!   {D, eye(2)},                                "shape",        "Sigma (the covariance of the displacement) must be [N5, N5] = [3, 3], N5 from D{1} [2, 1, 3]; it is [2, 2]";
%!   {{ones(2, 1, 3), ones(2, 3, 6)}, eye(3)},   "shape",        "D{2} (the order-2 derivatives) must be [2, 1, 9]";
%!   {D, [1 2 0; 0 1 0; 0 0 1]},                 "notSymmetric", "Sigma(2, 1) = 0, Sigma(1, 2) = 2";
%!   {D, [1 2 0; 2 1 0; 0 0 1]},                 "indefinite",   "eigenvalue -1";
%!   {D, [1 NaN 0; NaN 1 0; 0 0 1]},             "notFinite",    "Sigma(2, 1) is NaN";
%!   {D, [1 0 0; 0 Inf 0; 0 0 1]},               "notFinite",    "Sigma(2, 2) is Inf";
%!   {D, eye(3), "Output", "spread"},            "optionValue",  "'covariance' or 'variance'";
%!   {D, eye(3), "Order", 3},                    "optionValue",  "from 1 to 2";
%!   {D, eye(3), "Order", 13},                   "optionValue",  "Order must be a whole number from 1 to 12.";
%!   {repmat({1}, 1, 13), 1},                    "arrayCount",   "holds 13";
%!   {D, eye(3), "Seed", 1},                     "option",       "Unknown option 'Seed'"};
%! for c = cases'
%!   try
%!     varnholt_moments (c{1}{:});
%!     error ("no error for case %s", c{3});
%!   catch err
%!     assert (err.identifier, ["varnholt:moments:" c{2}]);
%!     assert (! isempty (strfind (err.message, c{3})), err.message);
%!   end_try_catch
%! endfor
%! try
%!   [a, b, c] = varnholt_moments (D, eye (3));
%!   error ("no error for three outputs");
%! catch err
%!   assert (err.identifier, "varnholt:moments:nOutput");
%! end_try_catch
