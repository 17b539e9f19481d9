%VARNHOLT_PACK  A symmetric derivative array in packed layout.
%
%   P = varnholt_pack(A, j)
%   P = varnholt_pack(A, j, 'CheckSymmetry', false)
%
%   A is an array of order j in full layout, [R, N5^j] or [R, N5, ..., N5]
%   (j trailing N5; leading extents [R1, R2, ...] are kept, so an output
%   [N4, S, N5, N5] of varnholt_propagate packs to [N4, S, C]). P is
%   [R, C(N5+j-1, j)]: column r of P is the column of A at the sorted
%   arrangement of tuple r of varnholt_tuples(N5, j), an exact copy; no other
%   arrangement is read. j is 1 to 12; at most five leading extents.
%
%   A must be symmetric in its trailing indices: an entry that differs from
%   the entry at the sorted arrangement of its indices by more than 1e-10
%   times the largest magnitude of its row is an error
%   (varnholt:layout:notSymmetric) that names the first such entry;
%   'CheckSymmetry', false skips the check and packs the sorted entries.
%
%   See also VARNHOLT_UNPACK, VARNHOLT_TUPLES, VARNHOLT_PROPAGATE.

%!test
%! ## Column r is A at the sorted tuple r; full -> packed -> full is exact on symmetric arrays
%! for nj = [3, 3, 3, 3, 3, 2; 1, 2, 3, 4, 6, 12]
%!   n = nj(1);
%!   j = nj(2);
%!   T = varnholt_tuples (n, j);
%!   A = reshape (1:2*n^j, [2, n * ones(1, j), 1]);   # distinct values everywhere
%!   P = varnholt_pack (A, j, "CheckSymmetry", false);
%!   assert (size (P), [2, rows(T)]);
%!   for r = 1:rows (T)
%!     idx = num2cell (T(r, :));
%!     assert (P(:, r), A(:, sub2ind ([n * ones(1, j), 1], idx{:})));
%!   endfor
%!   S = varnholt_unpack (P, n, j);
%!   assert (isequal (varnholt_unpack (varnholt_pack (S, j), n, j), S));
%!   assert (isequal (varnholt_pack (reshape (A, 2, []), j, "checksymmetry", 0), P));
%! endfor

%!test
%! ## Leading extents are kept
%! A = varnholt_unpack (reshape (1:24, 2, 3, 4), 2, 3);
%! assert (size (A), [2, 3, 2, 2, 2]);
%! assert (size (varnholt_pack (A, 3)), [2, 3, 4]);
%! assert (isequal (varnholt_pack (A, 3), reshape (1:24, 2, 3, 4)));

%!test
%! ## Symmetry: rounding-level differences pass, a larger one is named by its subscript
%! S = varnholt_unpack (reshape (1:12, 2, 6), 3, 2);
%! S(2, 3, 1) = S(2, 3, 1) * (1 + 1e-13);
%! assert (isequal (varnholt_pack (S, 2), reshape (1:12, 2, 6)));
%! S(2, 3, 1) = S(2, 3, 1) + 1e-3;
%! try
%!   varnholt_pack (S, 2);
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "varnholt:layout:notSymmetric");
%!   assert (index (err.message, "A(2, 3, 1) = 6.001") > 0, err.message);
%! end_try_catch
%!error id=varnholt:layout:shape varnholt_pack (ones (2, 5), 2)
%!error id=varnholt:layout:shape varnholt_pack (ones (2, 2, 3), 2)
%!error id=varnholt:layout:inputType varnholt_pack (single (ones (2, 4)), 2)
%!error id=varnholt:layout:order varnholt_pack (ones (2, 4), 0)
%!error <at most 5 extents before its 2 trailing N5; it has 9> varnholt_pack (ones ([ones(1, 9), 2, 2]), 2)
