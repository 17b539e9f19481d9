%VARNHOLT_JET_OP  One operation of the jet class on arrays of Taylor coefficients.
%
%   C = varnholt_jet_op(OP, ...)
%
%   The arithmetic behind varnholt_jet, one operation per call, on the Taylor coefficients
%   C [rows, C(n+K, K)] of jets over n variables of order K (monomials by degree, then in the
%   packed order of varnholt_tuples):
%
%     C = varnholt_jet_op('variables', x0, K)
%     C = varnholt_jet_op(OP, nA, KA, A, nB, KB, B)  OP: add, subtract, multiply, divide
%     C = varnholt_jet_op(OP, n, K, A, s)            OP: add_scalar, scale, divide_scalar, power
%     C = varnholt_jet_op(F, n, K, A)                F: exp, log, log1p, expm1, sqrt, sin, cos,
%                                                      tan, sinh, cosh, tanh, atan, asin, acos,
%                                                      erf, negate, reciprocal
%     C = varnholt_jet_op('compose', n, K, A, Dphi)  Dphi [rows, K+1]: phi^(k) at each value
%     C = varnholt_jet_op('linear', M, n, K, A)      M [m, rows]: the rows M * A
%     D = varnholt_jet_op('derivatives', n, K, A, k) the packed derivative array of order k
%     C = varnholt_jet_op('from_derivatives', n, values, {D1, ..., DK})
%     T = varnholt_jet_op('taylor_from_derivatives', P, n, k)   P ./ alpha! per column
%     P = varnholt_jet_op('derivatives_from_taylor', T, n, k)   T .* alpha! per column
%     varnholt_jet_op('check_fixed_point', n, K, A, x0, tol)    error unless A(x0) = x0
%
%   Use the class (help varnholt_jet) rather than these calls.
%
%   See also VARNHOLT_JET, VARNHOLT_ARRAYS.

%!test
%! ## Derivatives and Taylor coefficients: alpha! per sorted tuple, (1,1,1): 6, (1,1,2) and (1,2,2): 2
%! D = [6 2 2 6];
%! T = varnholt_jet_op ('taylor_from_derivatives', D, 2, 3);
%! assert (T, [1 1 1 1]);
%! assert (varnholt_jet_op ('derivatives_from_taylor', T, 2, 3), D);
%! C = varnholt_jet_op ('from_derivatives', 2, 5, {[1 2], [2 3 4]});
%! assert (C, [5 1 2 1 3 2]);

%!error id=varnholt:jets:operation varnholt_jet_op ('sideways', 1, 1, 0)
%!error id=varnholt:jets:nInput varnholt_jet_op ('exp', 1, 1)
%!error id=varnholt:jets:shape varnholt_jet_op ('exp', 2, 2, zeros (1, 5))
%!error id=varnholt:jets:fixedPoint varnholt_jet_op ('check_fixed_point', 1, 1, [1.5 2], 1, 1e-10)
