%VARNHOLT_PROPAGATE  Derivative arrays through repeated composition, sizes read from the arrays.
%
%   [D1, ..., Dk] = varnholt_propagate(F, G, steps)
%   [...] = varnholt_propagate(F, G, steps, Name, Value, ...)
%
%   F = {F1, ..., Fk} holds the derivative arrays of orders 1..k (k <= 12) of
%   N4 scalar functions of N5 variables (the rows), G = {G1, ..., Gk} those of
%   a map from N5 variables to N5 variables, as for Varnholt_v3_Mex (IN1..IN8):
%   F1(t, a) = d f_t / d x_a, G1(m, a) = d g_m / d x_a, and so on. Slot m of
%   each output holds the derivative arrays of f_t composed with Keep(m)
%   copies of g. N4 is the number of rows of F1 and N5 that of G1.
%
%   Shapes: every array must have exactly the shape of its role, in either
%   layout (each input is read in the layout its shape shows):
%     F1 [N4, N5], G1 [N5, N5];
%     Fj full [N4, N5^j] or [N4, N5, ..., N5], packed [N4, C(N5+j-1, j)];
%     Gj full [N5, N5^j] or [N5, N5, ..., N5], packed [N5, C(N5+j-1, j)].
%
%   Outputs: as many as asked for, at most the order. Dj is
%     [N4, numel(Keep), N5, ..., N5]    full layout (j trailing N5), or
%     [N4, numel(Keep), C(N5+j-1, j)]   packed layout.
%   Asking for fewer outputs computes fewer orders: order j needs only the
%   arrays of orders up to j.
%
%   Packed layout: one column per sorted index tuple i1 <= i2 <= ... <= ij,
%   in lexicographic order with the first index slowest: the rows of
%   varnholt_tuples(N5, j), which are also the rows of
%   unique(sort(T, 2), 'rows') for T all index tuples. varnholt_pack and
%   varnholt_unpack convert between the layouts.
%
%   Options (names in any case; names and text values are rows of characters):
%     'Order'     highest order computed, 1..k (default k = numel(F)).
%     'Keep'      step counts to return, any order, e.g. [0 5 10]; 0 is the
%                 given arrays (converted to the output layout). Default:
%                 steps. Only kept slots are stored, and no step beyond the
%                 largest kept count is run.
%     'Layout'    'full' (default) or 'packed', the layout of the outputs.
%     'Method'    'auto' (default): 'fast' up to order four, 'series' above.
%                 'series': every order up to 12; the rows' and the map's
%                 arrays as truncated power series (Taylor coefficients),
%                 composed by Horner's rule over the sorted index tuples,
%                 eight rows at a time, shared among threads; reads only the
%                 sorted arrangement of every input; the same bits for every
%                 thread count and machine. About W(N5, K) multiply-adds per
%                 row and step: 3.8e5 at N5 = 6, K = 6; 4.1e6 at 6, 8; 1.5e6
%                 at 10, 5; 8.5e6 at 10, 6; 4.8e6 at 4, 12; 7.4e8 at 20, 6.
%                 'fast': one-index contractions, about N4*N5^5
%                 multiply-adds per step at order four, shared among threads;
%                 reads only the sorted arrangement of every input (the
%                 inputs are taken as symmetric); each slot is bit-identical
%                 to the matching slot of Varnholt_fast_Mex.
%                 'fast', 'current' and 'legacy' compute orders 1..4 only.
%                 'current', 'legacy': the exact kernels of Varnholt_v3_Mex and
%                 Varnholt_Mex, one step at a time (a step reads only the
%                 state after the previous one); each slot is bit-identical
%                 to the matching slot of the thirteen-input call.
%                 'current' makes sure of a file "tmp.txt" in the working
%                 directory as Varnholt_v3_Mex does, when it runs a step.
%     'Threads'   threads of the fast and series methods, a whole number; 0 or below
%                 (default) lets it choose from the size of the call, as
%                 Varnholt_fast_Mex does (at most one per processor, one for
%                 a small call); more than 256 run 256. Never changes a bit
%                 of the results. The exact methods run on one thread: with
%                 them a count above 1 is an error (optionValue), not a
%                 request quietly ignored.
%     'Progress'  'auto' (default): a one-line display of the steps done and
%                 the time left (the time so far until a step is done),
%                 shown in an interactive session once a call has run a
%                 second and is expected to take three or more, or has run
%                 three without finishing a step; true or false force it on
%                 or off. Refreshed at most four times a second; never
%                 changes a result.
%     'CheckSymmetry'  true (default): every full input of order 2 and up
%                 must be symmetric in its trailing indices, as every method
%                 takes it to be: an entry that differs from the entry at the
%                 sorted arrangement of its indices by more than 1e-10 times
%                 the largest magnitude of its row in that array is an error
%                 (notSymmetric) that names the first such entry. false skips
%                 the check, a pass over every full input.
%
%   Memory, 'fast' with packed layout (bytes, beyond the inputs):
%       outputs   8 * N4 * numel(Keep) * C(N5+j-1, j), for each order j returned
%     + tables    8 * (N5 + N5^2 + N5^3 + N5^4)          (rank of every index tuple)
%     + G copy    8 * N5 * (P2 + P3 + P4)                (only for full G2..G4)
%     + T * 64 * (2*(N5 + P2 + P3 + P4) + 11*P3 + 9*N5*P2 + 2*N5^2)
%     + T * 8 * N5 * (P3 + P2 + N5 + 1)
%   at order four, with Pj = C(N5+j-1, j) and T = min(Threads, ceil(N4/8)):
%   the rows are cut into blocks of 8, and each thread keeps the two packed
%   states of its block (before and after a step), the step's intermediates
%   and its list of row pointers; its buffers of 2 MiB or more are rounded up
%   to whole 2 MiB (huge) pages. Full inputs are read in place, so no state of
%   all rows is held beyond the kept slots. At N5 = 40, N4 = 100, every order
%   returned, one kept slot: about 0.9 GB, whatever the number of steps.
%   The exact methods hold the inputs in full layout and two full states,
%   8 * N4 * N5^j bytes each per order.
%
%   Memory, 'series' at order K (bytes, beyond the inputs and outputs), with
%   M = C(N5+K, K) and T = min(Threads, ceil(N4/8)):
%       tables    4 * (C(2*N5+K, K) - M) + (12*K + 37 + 12*N5) * M
%     + T * 64 * (2*M + N5 * (C(N5+K-1, K-1) + C(N5+K-2, K-2) + ... + 1))
%   (the product of every pair of monomials, the map's series; each thread's
%   block of 8 rows and the values of Horner's rule at every depth). At
%   N5 = 20, K = 6: 0.15 GB for one thread, 0.8 GB for eight. The full layout
%   of order K takes N5^K columns where the packed one takes C(N5+K-1, K): a
%   call whose full outputs do not fit memory is refused before anything is
%   created, and the message gives the packed layout's size.
%
%   Errors (identifier varnholt:propagate:NAME, nothing created before):
%     nInput, nOutput   input or output counts (outputs beyond the order)
%     inputType         F or G not a cell, an element not a real double array
%     arrayCount        F and G of different lengths, or not 1..12
%     shape             an array whose shape does not fit its role; the message
%                       names the role and gives the expected and actual shape
%     steps, keep       not whole numbers from 0 (Keep: up to steps), or not
%                       double (the message names the class)
%     order             Order above the arrays given, or an order above four
%                       with 'fast', 'current' or 'legacy'
%     option, optionValue
%     notSymmetric      a full input not symmetric in its trailing indices
%                       (the message names the first entry)
%     outOfMemory       outputs that together take more than the memory and
%                       swap available: refused before any is created
%   Option names and text values with a NUL character are refused, as are
%   names longer than any option. The checks run in one order, the same from
%   Octave, MATLAB, Python and C++: the input and output counts, F and G,
%   steps, the options in the order listed above (whatever the order given),
%   then the arrays' count and shapes, steps and Keep, the method and its
%   threads, Order and the outputs, memory, and last symmetry.
%
%   Stopping a call: Ctrl-C stops it within a fraction of a second in
%   Octave. MATLAB gives MEX files no documented way to see Ctrl-C: there a
%   call runs to its end (or to its error), so split long work into shorter
%   calls.
%
%   Example: g(x) = 2x + x^2 at its fixed point 0, f(x) = x, two steps:
%     [D1, D2] = varnholt_propagate({1, 0}, {2, 2}, 2, 'Keep', [0 1 2])
%     % D1 = [1 2 4], D2 = [0 2 12]
%
%   See also VARNHOLT_TUPLES, VARNHOLT_PACK, VARNHOLT_UNPACK, VARNHOLT_V3_MEX,
%   VARNHOLT_MEX, VARNHOLT_FAST_MEX.

% Tests: run with "test varnholt_propagate" (the MEX files must be on the path).

%!function [F, G] = problem (N4, N5, k)
%!  ## Symmetric arrays with distinct values per sorted tuple; a contractive map.
%!  F = cell (1, k); G = cell (1, k);
%!  for j = 1:k
%!    F{j} = varnholt_unpack (reshape (sin (1:N4*nchoosek (N5+j-1, j)) + j, N4, []), N5, j);
%!    G{j} = varnholt_unpack (reshape (cos (1:N5*nchoosek (N5+j-1, j)) / (2*N5*j), N5, []), N5, j);
%!  endfor
%!endfunction

%!function out = thirteen (name, F, G, steps)
%!  ## The thirteen-input call with slot 1 holding the given arrays.
%!  N4 = rows (F{1}); N5 = rows (G{1}); in = cell (1, 8);
%!  for j = 1:4
%!    if (j <= numel (F))
%!      in{j} = reshape (F{j}, N4, []); in{j + 4} = reshape (G{j}, N5, []);
%!    else
%!      in{j} = zeros (N4, N5^j); in{j + 4} = zeros (N5, N5^j);
%!    endif
%!  endfor
%!  out = cell (1, 4);
%!  [out{:}] = feval (name, in{:}, steps, 1, numel (F), N4, N5);
%!endfunction

%!function s = slots (D, m)
%!  ## Slots m of an output, as [N4, numel(m), columns].
%!  s = reshape (D, rows (D), size (D, 2), []) (:, m, :);
%!endfunction

%!test
%! ## One variable: the chain rule in closed form, every method
%! f = {0.7, -1.3, 2.1, 0.4}; g = {1.1, 0.3, -0.6, 0.9};
%! for m = {"fast", "current", "legacy"}
%!   [D1, D2, D3, D4] = varnholt_propagate (f, g, 1, "Method", m{1});
%!   assert (D1, 1.1 * 0.7, -4 * eps);
%!   assert (D2, 1.1^2 * -1.3 + 0.3 * 0.7, -4 * eps);
%!   assert (D3, 1.1^3 * 2.1 + 3 * -1.3 * 1.1 * 0.3 + 0.7 * -0.6, -8 * eps);
%!   assert (D4, 0.7 * 0.9 + 4 * -1.3 * 1.1 * -0.6 + 3 * -1.3 * 0.3^2 ...
%!               + 6 * 2.1 * 1.1^2 * 0.3 + 0.4 * 1.1^4, -16 * eps);
%! endfor

%!test
%! ## Orders above four: the series method, by the number of arrays or by Order. A diagonal
%! ## linear map scales column r of order j by the product of its tuple's factors.
%! a = [0.5, -0.8]; K = 6;
%! F = cell (1, K); G = cell (1, K);
%! for j = 1:K
%!   F{j} = reshape (sin (1:3*nchoosek (j+1, j)) + j, 3, []);
%!   G{j} = zeros (2, nchoosek (j+1, j));
%! endfor
%! G{1} = diag (a);
%! D = cell (1, K);
%! [D{:}] = varnholt_propagate (F, G, 1, "Layout", "packed");
%! for j = 1:K
%!   T = varnholt_tuples (2, j);
%!   assert (squeeze (D{j}), F{j} .* prod (reshape (a(T), size (T)), 2)', -4 * eps);
%! endfor
%! E = cell (1, 5);
%! [E{:}] = varnholt_propagate (F, G, 1, "Layout", "packed", "Order", 5, "Method", "series", ...
%!                              "Threads", 2);
%! assert (isequal (E, D(1:5)));
%! full = cell (1, K);
%! [full{:}] = varnholt_propagate (F, G, 1);
%! assert (isequal (full{K}, varnholt_unpack (D{K}, 2, K)));
%! [s{1:4}] = varnholt_propagate (F(1:4), G(1:4), 2, "Method", "series");
%! [f{1:4}] = varnholt_propagate (F(1:4), G(1:4), 2);
%! for j = 1:4
%!   assert (s{j}, f{j}, -1e-13);
%! endfor

%!error <The fast method computes orders 1 to 4; 5 outputs ask for order 5> [a, b, c, d, e] = varnholt_propagate ({1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 1, "Method", "fast")
%!error id=varnholt:propagate:order [a, b, c, d, e] = varnholt_propagate ({1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 1, "Method", "legacy")

%!test
%! ## Every method: kept slots bit-identical to the thirteen-input library's, both layouts
%! libs = struct ("fast", "Varnholt_fast_Mex", "current", "Varnholt_v3_Mex", "legacy", "Varnholt_Mex");
%! cases = {1, 1, 4, 2, [2 0 1]; 3, 2, 4, 3, [3 1]; 2, 3, 3, 4, [0 4 4 2]; 9, 2, 2, 1, 1};
%! for c = cases'
%!   [N4, N5, k, steps, keep] = c{:};
%!   [F, G] = problem (N4, N5, k);
%!   for m = fieldnames (libs)'
%!     ref = thirteen (libs.(m{1}), F, G, steps);
%!     full = cell (1, k); packed = cell (1, k);
%!     [full{:}] = varnholt_propagate (F, G, steps, "Keep", keep, "Method", m{1});
%!     [packed{:}] = varnholt_propagate (F, G, steps, "Keep", keep, "Method", m{1}, ...
%!                                       "Layout", "packed");
%!     for j = 1:k
%!       want = slots (ref{j}, keep + 1);
%!       assert (isequal (slots (full{j}, 1:numel (keep)), want), "%s order %d", m{1}, j);
%!       assert (size (full{j}, 1:j+2), [N4, numel(keep), N5 * ones(1, j)]);
%!       assert (isequal (reshape (packed{j}, N4 * numel (keep), []), varnholt_pack (reshape (full{j}, N4 * numel (keep), []), j)));
%!     endfor
%!   endfor
%! endfor

%!test
%! ## Packed inputs give the bits of the full ones; fast agrees with exact to 1e-12 normwise
%! [F, G] = problem (5, 3, 4);
%! Fp = F; Gp = G;
%! for j = 2:4
%!   Fp{j} = varnholt_pack (F{j}, j); Gp{j} = varnholt_pack (G{j}, j);
%! endfor
%! for layout = {"full", "packed"}
%!   exact = cell (1, 4); fast = cell (1, 4); fromp = cell (1, 4);
%!   [exact{:}] = varnholt_propagate (F, G, 6, "Keep", [1 6], "Method", "current", "Layout", layout{1});
%!   [fast{:}] = varnholt_propagate (F, G, 6, "Keep", [1 6], "Layout", layout{1});
%!   [fromp{:}] = varnholt_propagate (Fp, Gp, 6, "Keep", [1 6], "Layout", layout{1});
%!   assert (isequal (fromp, fast));
%!   for j = 1:4
%!     assert (norm (fast{j}(:) - exact{j}(:)) <= 1e-12 * norm (exact{j}(:)));
%!   endfor
%! endfor

%!test
%! ## Fewer outputs compute fewer orders with the same bits, on one thread or two; 'Order' caps
%! ## the order. 37 rows: several row blocks, so that two threads share them.
%! [F, G] = problem (37, 3, 4);
%! all4 = cell (1, 4);
%! [all4{:}] = varnholt_propagate (F, G, 3, "Threads", 2);
%! D1 = varnholt_propagate (F, G, 3, "Threads", 1);
%! [E1, E2] = varnholt_propagate (F, G, 3, "Order", 2);
%! assert (isequal (D1, all4{1}, E1) && isequal (E2, all4{2}));
%! fail ("[a, b, c] = varnholt_propagate (F, G, 3, 'Order', 2)", "at most 2 outputs");

%!test
%! ## Progress shown when forced, to the same bits
%! [F, G] = problem (3, 2, 4);
%! quiet = cell (1, 4); shown = cell (1, 4);
%! [quiet{:}] = varnholt_propagate (F, G, 5, "Progress", false);
%! text = evalc ("[shown{:}] = varnholt_propagate (F, G, 5, 'Progress', true);");
%! assert (! isempty (strfind (text, "varnholt_propagate: 5 steps in")));
%! assert (isequal (quiet, shown));
%! assert (isempty (evalc ("varnholt_propagate (F, G, 5, 'Progress', false);")));
%! assert (isempty (evalc ("varnholt_propagate (F, G, 5);")));   # 'auto': a short call shows none

%!test
%! ## Bad calls: identifier, the role named, expected and actual shape
%! [F, G] = problem (2, 3, 3);
%! bad = {
%!   {{F{1}', F{2:3}}, G, 1},           "shape", "F{1} (the rows' first derivatives) must be [3, 3]; it is [3, 2]";
%!   {F, {G{1}(:, 1:2), G{2:3}}, 1},    "shape", "G{1} (the map's first derivatives) must be square";
%!   {{F{1}, F{2}(:, 1:8), F{3}}, G, 1}, "shape", "F{2} (the rows' order-2 derivatives) must be [2, 9] or [2, 3, 3] (full) or [2, 6] (packed); it is [2, 8]";
%!   {F, {G{1:2}, G{3}(1:2, :)}, 1},    "shape", "G{3} (the map's order-3 derivatives) must be [3, 27] or [3, 3, 3, 3] (full) or [3, 10] (packed); it is [2, 27]";
%!   {F, G(1:2), 1},                     "arrayCount", "F holds 3, G 2";
%!   {F, G, -1},                         "steps", "it is -1";
%!   {F, G, 2, "Keep", [1 3]},           "keep", "Keep(2) must be a whole number from 0 to steps (2); it is 3";
%!   {F, G, 2, "Order", 13},             "optionValue", "Order";
%!   {F, G, 2, "Order", 5},              "order", "from 1 to 3 (the arrays given)";
%!   {F, G, 2, "Layout", "folded"},      "optionValue", "Layout";
%!   {F, G, 2, "Method", "exact"},       "optionValue", "Method";
%!   {F, G, 2, "Progress", "often"},     "optionValue", "Progress";
%!   {F, G, 2, "Colour", 1},             "option", "Unknown option 'Colour'";
%!   {F, G, 2, ("Keep")', 1},            "option", "Input 4 must be an option name";
%!   {{zeros(2^62, 0)}, {[]}, 1, "Keep", [1 1 1 1]}, "outOfMemory", "Not enough memory for D1";
%!   {F, G, 2, "Keep"},                  "nInput", "three inputs and pairs";
%!   {F{1}, G, 2},                       "inputType", "F must be a cell";
%!   {{F{1}, single(F{2}), F{3}}, G, 2}, "inputType", "F{2} must be a real double array; it is single";
%!   {{F{1}(1, :)', F{2:3}}, G, 1},      "shape", "it is [3, 1]. Its transpose, [1, 3], would fit: one row per function.";
%!   {F, G, single(2)},                  "steps", "a double; it is single";
%!   {F, G, int8(2)},                    "steps", "a double; it is int8";
%!   {F, G, "2"},                        "steps", "a double; it is char";
%!   {F, G, 2, "Keep", int8(1)},         "optionValue", "Keep must be a real double array of step counts; it is int8";
%!   {F, G, 2, "Threads", 2.5},          "optionValue", "Threads must be a whole number";
%!   {F, G, 2, "Threads", 2, "Method", "legacy"}, "optionValue", "the legacy method runs on one thread";
%!   {F, G, 2, repmat("a", 1, 100), 1},  "option", "Input 4 is too long for an option name (100 characters)";
%!   {F, G, 2, ["Keep" char(0) "zzz"], 1}, "option", "Input 4, an option name, holds a NUL character";
%!   {F, G, 2, "Layout", ["full" char(0)]}, "optionValue", "Layout must be 'full' or 'packed'; its text holds a NUL";
%!   {F, G, 2, "Progress", ["auto" char(0)]}, "optionValue", "Progress must be true, false or 'auto'; its text holds a NUL";
%!   {F, G, 2, "CheckSymmetry", "yes"},  "optionValue", "CheckSymmetry must be true or false";
%!   {F, {G{1}, G{2}+reshape([0 1e-3 zeros(1, 7); zeros(2, 9)], 3, 3, 3), G{3}}, 2}, "notSymmetric", "G{2} must be symmetric in its trailing indices: G{2}(1, 2, 1) = ";
%!   {{zeros(4e6, 1)}, {1}, 1, "Keep", ones(1, 4e6)}, "outOfMemory", "Not enough memory for the outputs: D1 take 128000000000000 bytes";
%! };
%! for b = bad'
%!   [args, id, text] = b{:};
%!   try
%!     varnholt_propagate (args{:});
%!     error ("no error for %s", text);
%!   catch e
%!     assert (e.identifier, ["varnholt:propagate:" id]);
%!     assert (! isempty (strfind (e.message, text)), e.message);
%!   end_try_catch
%! endfor
