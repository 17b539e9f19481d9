%VARNHOLT_UNPACK  A symmetric derivative array from its packed layout, every arrangement filled.
%
%   A = varnholt_unpack(P, N5, j)
%
%   P is [R, C(N5+j-1, j)] (or [R1, R2, ..., C]), one column per sorted tuple
%   of varnholt_tuples(N5, j). A is [R, N5, ..., N5] (j trailing N5; leading
%   extents kept): every arrangement of tuple r holds column r of P, an exact
%   copy, so A is exactly symmetric in its trailing indices and
%   varnholt_pack(A, j) returns P. j is 1 to 12, N5 at most 1e9; at most
%   five leading extents.
%
%   See also VARNHOLT_PACK, VARNHOLT_TUPLES, VARNHOLT_PROPAGATE.

%!test
%! ## Every arrangement of a tuple holds its column: packed -> full -> packed is exact
%! for j = 1:4
%!   P = reshape (1:3*nchoosek (4+j-1, j), 3, []);
%!   A = varnholt_unpack (P, 4, j);
%!   assert (size (A), [3, 4 * ones(1, j)]);
%!   for p = perms (1:j)'
%!     assert (isequal (A, permute (A, [1, 1 + p'])));
%!   endfor
%!   assert (isequal (varnholt_pack (A, j), P));
%! endfor

%!error id=varnholt:layout:shape varnholt_unpack (ones (2, 5), 3, 2)
%!error id=varnholt:layout:size varnholt_unpack (ones (2, 6), 3.5, 2)
%!error id=varnholt:layout:nInput varnholt_unpack (ones (2, 6), 3)
%!error <P may have at most 6 extents; it has 7> varnholt_unpack (ones (1, 1, 1, 1, 1, 1, 3), 2, 2)
