%VARNHOLT_TAYLOR  The Taylor polynomials of propagated arrays at many displacements.
%
%   Y = varnholt_taylor(D, H)
%   Y = varnholt_taylor(D, H, Name, Value, ...)
%
%   D = {D1, ..., Dk} (k <= 12) as varnholt_propagate returns them: D1 is
%   [N4, slots, N5]; Dj is full [N4, slots, N5, ..., N5] or [N4, slots, N5^j],
%   or packed [N4, slots, C(N5+j-1, j)], each read in the layout its shape
%   shows. H [N5, P] holds P displacements. Y [N4, slots, P] is the order-k
%   Taylor polynomial of every row t and slot v at every column h of H,
%   without its constant term:
%     Y(t, v, p) = sum_j 1/j! sum over all ordered tuples (i1..ij) of
%                  Dj(t, v, i1, ..., ij) * h(i1) * ... * h(ij).
%   A packed column stands for every arrangement of its sorted tuple; a full
%   array enters through its symmetric part (the same polynomial), so a
%   symmetric full array and its packed form give the same bits.
%
%   Options (names in any case):
%     'Value'    f0 [N4, slots] or [N4, 1], added to every point: the
%                constant term, Y = f0 + (the sum above), in that order.
%     'Order'    highest order summed, 1..k (default k = numel(D)).
%     'Threads'  threads over the points, a whole number (at most 256 run);
%                below 1 (default) chosen from the size of the call. Never
%                changes a bit of Y.
%     'CheckSymmetry'  true (default): every full Dj of order 2 and up
%                 must be symmetric in its trailing indices, as every method
%                 takes it to be: an entry that differs from the entry at the
%                 sorted arrangement of its indices by more than 1e-10 times
%                 the largest magnitude of its row in that array is an error
%                 (notSymmetric) that names the first such entry. false skips
%                 the check, a pass over every full Dj.
%
%   Each distinct monomial of a point is formed once (one product per sorted
%   tuple, from the monomial of its tuple without the last index), and
%   Y(t, v, p) sums the terms of the sorted tuples, orders ascending and each
%   order's tuples in the order of varnholt_tuples, from zero: the same bits
%   on every run and for every thread count. Memory beyond Y (bytes; Pj(x) =
%   C(x+j-1, j) the sorted tuples of order j): the coefficients,
%   8 * N4 * slots * (P1(N5) + ... + Pk(N5)); a block of 120 points'
%   monomials per thread, 960 * (P1(N5) + ... + Pk(N5)); the sorted tuples
%   listed, (4j + 8) * Pj(N5) of order j. At N5 = 6, order 12: 18563
%   tuples, 149 kB a row and 18 MB a thread. The cost is one multiply-add
%   per row, point and sorted tuple.
%
%   Errors (identifier varnholt:taylor:NAME, nothing created before):
%     nInput, nOutput, inputType, arrayCount, option, optionValue,
%     shape (names the role, the expected and the actual shape)
%     outOfMemory    Y and the memory above do not fit the memory and swap
%                    available (checked before either is allocated)
%     notSymmetric   a full Dj not symmetric in its trailing indices
%
%   Stopping a call: Ctrl-C stops it within a fraction of a second in
%   Octave. MATLAB gives MEX files no documented way to see Ctrl-C: there a
%   call runs to its end (or to its error), so split long work into shorter
%   calls.
%
%   Example: g(x) = 2x + x^2 at its fixed point 0, f(x) = x: after two steps
%   f(g(g(x))) = 4x + 6x^2 + ..., near x = 0.01:
%     [D1, D2] = varnholt_propagate({1, 0}, {2, 2}, 2);
%     y = varnholt_taylor({D1, D2}, 0.01)       % 4*0.01 + 12/2*0.01^2 = 0.0406
%
%   Example: an impulse response fan of the demo's model, five steps:
%     [F, G] = varnholt_predator_prey();
%     D = cell(1, 4); [D{:}] = varnholt_propagate(F, G, 5, 'Keep', 0:5);
%     Y = varnholt_taylor(D, 0.05 * [cos(0:0.1:2*pi); sin(0:0.1:2*pi)]);
%     % Y(1, v, p): the change in log total population after v-1 steps
%
%   See also VARNHOLT_MOMENTS, VARNHOLT_PROPAGATE, VARNHOLT_TUPLES.

% Tests: run with "test varnholt_taylor" (the libraries must be on the path).

%!function D = arrays (N4, S, N5, k, symmetric)
%!  ## Dj [N4, S, N5, ..., N5]: symmetric, or distinct values everywhere.
%!  D = cell (1, k);
%!  for j = 1:k
%!    if (symmetric)
%!      P = reshape (sin (1:N4*S*nchoosek (N5+j-1, j)) + j, N4 * S, []);
%!      A = varnholt_unpack (P, N5, j);
%!    else
%!      A = reshape (cos (1:N4*S*N5^j) * j, N4 * S, []);
%!    endif
%!    D{j} = reshape (A, [N4, S, N5 * ones(1, j), 1]);
%!  endfor
%!endfunction

%!function Y = direct (D, H, k)
%!  ## Every ordered tuple of the full arrays: Kronecker powers of each point.
%!  N4 = size (D{1}, 1); S = size (D{1}, 2); Y = zeros (N4 * S, columns (H));
%!  for p = 1:columns (H)
%!    w = 1;
%!    for j = 1:k
%!      w = kron (H(:, p), w);
%!      Y(:, p) += reshape (D{j}, N4 * S, []) * w / factorial (j);
%!    endfor
%!  endfor
%!  Y = reshape (Y, N4, S, []);
%!endfunction

%!test
%! ## Against direct summation over every ordered tuple; the three layouts of one array
%! for c = {1, 1, 1, 1; 3, 2, 3, 4; 2, 5, 4, 3; 17, 1, 2, 4; 4, 3, 5, 2; 2, 2, 2, 12; 3, 1, 3, 7}'
%!   [N4, S, N5, k] = c{:};
%!   H = reshape (sin ((1:N5*9) * 0.7), N5, 9) / 3;
%!   for symmetric = [false, true]
%!     D = arrays (N4, S, N5, k, symmetric);
%!     want = direct (D, H, k);
%!     Y = varnholt_taylor (D, H, "CheckSymmetry", symmetric);
%!     assert (size (Y), [N4, S, 9]);
%!     assert (Y, want, -1e-13);
%!     flat = cellfun (@(A) reshape (A, N4, S, []), D, "UniformOutput", false);
%!     assert (isequal (varnholt_taylor (flat, H, "CheckSymmetry", symmetric), Y));
%!     if (symmetric)
%!       packed = cellfun (@(A, j) reshape (varnholt_pack (reshape (A, N4*S, []), j), N4, S, []), ...
%!                         D, num2cell (1:k), "UniformOutput", false);
%!       assert (isequal (varnholt_taylor (packed, H), Y));
%!     endif
%!   endfor
%! endfor

%!test
%! ## Order truncates at the highest orders: the bits of the arrays up to it
%! for c = {1, 1, 1, 12; 2, 2, 2, 12}'
%!   [N4, S, N5, k] = c{:};
%!   H = reshape (sin ((1:N5*7) * 0.9), N5, 7) / 2;
%!   D = arrays (N4, S, N5, k, false);
%!   for order = [k - 1, 5]
%!     assert (isequal (varnholt_taylor (D, H, "Order", order, "CheckSymmetry", false), ...
%!                      varnholt_taylor (D(1:order), H, "CheckSymmetry", false)));
%!   endfor
%! endfor

%!test
%! ## Value, Order and Threads: f0 added last, truncation, the same bits on every thread count
%! D = arrays (3, 2, 4, 4, true);
%! H = reshape (cos (1:4*500), 4, 500) / 4;
%! Y = varnholt_taylor (D, H, "Threads", 1);
%! for t = [2, 3, 8, 0]
%!   assert (isequal (varnholt_taylor (D, H, "Threads", t), Y));
%! endfor
%! f0 = [1 2; 3 4; 5 6];
%! assert (isequal (varnholt_taylor (D, H, "Value", f0), Y + f0));
%! assert (isequal (varnholt_taylor (D, H, "Value", f0(:, 1)), Y + f0(:, 1)));
%! assert (isequal (varnholt_taylor (D, H, "Order", 2), varnholt_taylor (D(1:2), H)));
%! assert (size (varnholt_taylor (D, zeros (4, 0))), [3, 2, 0]);

%!test
%! ## The demo's map: the error of the order-four polynomial against the map falls like h^5
%! [F, G, g, f, zs] = varnholt_predator_prey ();
%! D = cell (1, 4);
%! [D{:}] = varnholt_propagate (F, G, 5, "Layout", "packed");
%! u = [0.6; -0.8]; s = 0.02 ./ 2.^(0:2);
%! exact = f (g (g (g (g (g (zs + u * s))))));
%! err = abs (exact - varnholt_taylor (D, u * s, "Value", f (zs))(:)');
%! assert (err(1:2) ./ err(2:3), [32 32], 1.5);

%!error <D must be a cell array> varnholt_taylor (1, 1)
%!test
%! ## Errors: identifier and the shapes in the message, in one table
%! D = {ones(2, 1, 3), ones(2, 1, 6)};
%! cases = {
%!   {D},                                  "nInput",      "two inputs";
%!   {D, ones(3, 1), "Value"},             "nInput",      "two inputs";
%!   {{}, ones(3, 1)},                     "arrayCount",  "holds 0";
%!   {repmat({1}, 1, 13), 1},              "arrayCount",  "holds 13";
%!   {{1, "a"}, 1},                        "inputType",   "D{2}";
%!   {D, single(ones(3, 1))},              "inputType",   "H must be";
%!   {D, ones(2, 4)},                      "shape",       "H (the displacements) must be [N5, P] = [3, P], N5 from D{1} [2, 1, 3]; it is [2, 4]";
%!   {{ones(2, 1, 3), ones(2, 1, 7)}, ones(3, 1)}, "shape", "D{2} (the order-2 derivatives) must be [2, 1, 9] or [2, 1, 3, 3] (full) or [2, 1, 6] (packed), with [N4, slots, N5] = [2, 1, 3] from D{1}; it is [2, 1, 7]";
%!   {{ones(2, 2, 3, 2)}, ones(3, 1)},     "shape",       "D{1} (the first derivatives) must be [N4, slots, N5]; it is [2, 2, 3, 2]";
%!   {D, ones(3, 1), "Value", ones(3, 1)}, "shape",       "Value (the constant terms) must be [N4, slots] = [2, 1] or [N4, 1], from D{1} [2, 1, 3]; it is [3, 1]";
%!   {D, ones(3, 1), "Order", 3},          "optionValue", "from 1 to 2";
%!   {D, ones(3, 1), "Order", 0.5},        "optionValue", "Order must be a whole number from 1 to 12.";
%!   {D, ones(3, 1), "Order", 13},         "optionValue", "Order must be a whole number from 1 to 12.";
%!   {D, ones(3, 1), "Threads", NaN},      "optionValue", "Threads";
%!   {D, ones(3, 1), "Threads", 2.5},      "optionValue", "Threads must be a whole number";
%!   {D, ones(3, 1), "Colour", 1},         "option",      "Unknown option 'Colour'";
%!   {D, ones(3, 1), 5, 1},                "option",      "Input 3"};
%! for c = cases'
%!   try
%!     varnholt_taylor (c{1}{:});
%!     error ("no error for case %s", c{3});
%!   catch err
%!     assert (err.identifier, ["varnholt:taylor:" c{2}]);
%!     assert (! isempty (strfind (err.message, c{3})), err.message);
%!   end_try_catch
%! endfor
%! try
%!   [a, b] = varnholt_taylor (D, ones (3, 1));
%!   error ("no error for two outputs");
%! catch err
%!   assert (err.identifier, "varnholt:taylor:nOutput");
%! end_try_catch
