function D = varnholt_arrays(f, x0, K, varargin)
%VARNHOLT_ARRAYS  The derivative arrays of a function of your own, orders 1 to K, at x0.
%
%   D = varnholt_arrays(f, x0, K)
%   D = varnholt_arrays(f, x0, K, 'Layout', 'full', 'FixedPoint', true, 'Tolerance', 1e-10)
%
%   f takes the vector of variables, a varnholt_jet of numel(x0) rows (x(1), x(2), ...), and
%   returns a jet of one row per function (stack rows with [a; b]). D = {D1, ..., DK} are the
%   derivative arrays of f at x0 as varnholt_propagate takes them: packed (the default,
%   [rows, C(n+k-1, k)]) or full ([rows, n, ..., n]). K is 1 to 12.
%
%   For the map of varnholt_propagate, x0 must be a fixed point, g(x0) = x0: no fixed point is
%   searched for. With 'FixedPoint' true, each |g_i(x0) - x0_i| must be at most
%   Tolerance * max(1, |x0_i|) (Tolerance 1e-10 by default), else the error
%   varnholt:jets:fixedPoint names the largest residual.
%
%       r = 1; a = 2; b = 1.5; d = 0.75;
%       zs = [d / b; r * (1 - d / b) / a];
%       g = @(z) [z(1) .* exp(r * (1 - z(1)) - a * z(2)); z(2) .* exp(b * z(1) - d)];
%       G = varnholt_arrays(g, zs, 4, 'FixedPoint', true);
%       F = varnholt_arrays(@(z) log(z(1) + z(2)), zs, 4);
%       D = varnholt_propagate(F, G, 20, 'Layout', 'packed');
%
%   See also VARNHOLT_JET, VARNHOLT_PROPAGATE.

layout = 'packed'; fixed_point = false; tolerance = 1e-10;
if mod(numel(varargin), 2) ~= 0
  error('varnholt:jets:option', 'Options come in pairs: Layout, FixedPoint, Tolerance.');
end
for i = 1:2:numel(varargin)
  name = varargin{i}; v = varargin{i + 1};
  if ~ischar(name)
    error('varnholt:jets:option', 'Options are Layout, FixedPoint, Tolerance.');
  end
  switch lower(name)
    case 'layout'
      layout = v;
    case 'fixedpoint'
      fixed_point = logical(v);
    case 'tolerance'
      tolerance = double(v);
    otherwise
      error('varnholt:jets:option', 'Unknown option ''%s''; the options are Layout, FixedPoint, Tolerance.', name);
  end
end
x = varnholt_jet.variables(x0, K);
y = f(x);
if ~isa(y, 'varnholt_jet')
  error('varnholt:jets:inputType', 'f must return a jet (stack several with [a; b]).');
end
if fixed_point
  varnholt_jet_op('check_fixed_point', y.n, y.K, coefficients(y), double(x0(:)), tolerance);
end
D = arrays(y, layout);
end

%!test
%! ## The demo's model from ordinary functions gives its hand-written arrays
%! [F0, G0, g, f, zs] = varnholt_predator_prey ();
%! G = varnholt_arrays (g, zs, 4, 'FixedPoint', true, 'Layout', 'full');
%! F = varnholt_arrays (f, zs, 4, 'Layout', 'full');
%! for k = 1:4
%!   assert (reshape (G{k}, size (G0{k})), G0{k}, 4e-15 * max (1, max (abs (G0{k}(:)))));
%!   assert (reshape (F{k}, size (F0{k})), F0{k}, 4e-15 * max (1, max (abs (F0{k}(:)))));
%! endfor

%!error id=varnholt:jets:fixedPoint varnholt_arrays (@(z) [z(1) + 0.1; z(2)], [0; 0], 2, 'FixedPoint', true)
%!error id=varnholt:jets:option varnholt_arrays (@(z) z, [0; 0], 2, 'Sideways', 1)
