%VARNHOLT_JET  Jets: the derivative arrays of your own functions, from ordinary code.
%
%   x = varnholt_jet.variables(x0, K)
%
%   A jet of order K over n variables holds, for each of its rows, the Taylor polynomial of a
%   scalar function at the point x0, truncated after degree K (K from 1 to 12). variables gives
%   the n variables as one jet of n rows; x(i) is variable i. Compute with them as with numbers:
%
%       x = varnholt_jet.variables([0.5; 2], 3);
%       y = exp(x(1)) .* x(2) + 0.5 * x(2).^2;
%       D = arrays(y);          % {D1, D2, D3}, packed, as varnholt_propagate takes them
%
%   Operations: + - .* ./ with jets and numbers (a scalar, or one number per row), * and / by a
%   number, M * x for a constant matrix M [m, rows], .^ and ^ (whole powers by repeated
%   products), -x, exp, log, log1p, expm1, sqrt, sin, cos, tan, sinh, cosh, tanh, atan, asin,
%   acos, erf, and compose(x, Dphi) for a function of your own given by its derivatives at each
%   row's value (Dphi [rows, K+1]). [a; b] stacks rows, x(i) and x(i:j) pick rows, x(end) the
%   last. Rows are independent: a jet of one row combines with a jet of many.
%
%   arrays(y) (or arrays(y, 'full')) gives the derivative arrays of orders 1..K: packed
%   [rows, C(n+k-1, k)], or full [rows, n, ..., n]; value(y) the values at x0; coefficients(y)
%   the Taylor coefficients [rows, C(n+K, K)] (monomials by degree, then in the packed order of
%   varnholt_tuples): the derivative entry of a sorted tuple is alpha! times its coefficient.
%   varnholt_arrays(f, x0, K) does all of it for a function f of the vector of variables.
%
%   Every operation runs the C++ arithmetic of the other hosts (varnholt_jet_op), each sum in
%   a fixed order: the same code gives the same bits in Octave, MATLAB, Python and C++.
%
%   See also VARNHOLT_ARRAYS, VARNHOLT_PROPAGATE, VARNHOLT_TUPLES.

classdef varnholt_jet
  properties (SetAccess = private)
    C        % Taylor coefficients [rows, C(n+K, K)]
    n        % variables
    K        % order
  end

  methods (Static)
    function x = variables(x0, K)
      C = varnholt_jet_op('variables', double(x0(:)), K);
      x = varnholt_jet(C, numel(x0), K);
    end
  end

  methods
    function obj = varnholt_jet(C, n, K)
      obj.C = C;
      obj.n = n;
      obj.K = K;
    end

    % ---- what a jet holds ----
    function r = rows(a)
      r = size(a.C, 1);
    end
    function v = value(a)
      v = a.C(:, 1);
    end
    function c = coefficients(a)
      c = a.C;
    end
    function D = arrays(a, layout)
      if nargin < 2
        layout = 'packed';
      end
      if ~(ischar(layout) && any(strcmp(layout, {'packed', 'full'})))
        error('varnholt:jets:layout', 'The layout must be ''packed'' or ''full''.');
      end
      D = cell(1, a.K);
      for k = 1:a.K
        D{k} = varnholt_jet_op('derivatives', a.n, a.K, a.C, k);
        if strcmp(layout, 'full')
          D{k} = varnholt_unpack(D{k}, a.n, k);
        end
      end
    end
    function disp(a)
      fprintf('  varnholt_jet: %d rows, %d variables, order %d; values\n', rows(a), a.n, a.K);
      disp(value(a));
    end

    % ---- rows ----
    function varargout = subsref(a, s)
      if strcmp(s(1).type, '()')
        picked = (1:rows(a))';
        r = varnholt_jet(a.C(picked(s(1).subs{:}), :), a.n, a.K);
        if numel(s) > 1
          [varargout{1:nargout}] = subsref(r, s(2:end));
        else
          varargout{1} = r;
        end
      else
        [varargout{1:nargout}] = builtin('subsref', a, s);
      end
    end
    function r = end(a, k, count)
      r = rows(a);
    end
    function r = vertcat(varargin)
      r = varargin{1};
      for i = 2:numel(varargin)
        b = varargin{i};
        if b.n ~= r.n || b.K ~= r.K
          error('varnholt:jets:mismatch', ...
                'jets over %d variables of order %d and over %d of order %d cannot be stacked', ...
                r.n, r.K, b.n, b.K);
        end
        r = varnholt_jet([r.C; b.C], r.n, r.K);
      end
    end

    % ---- arithmetic ----
    function r = plus(a, b)
      r = combine('add', a, b);
    end
    function r = minus(a, b)
      r = combine('subtract', a, b);
    end
    function r = times(a, b)
      r = combine('multiply', a, b);
    end
    function r = rdivide(a, b)
      r = combine('divide', a, b);
    end
    function r = mtimes(a, b)
      if isnumeric(a) && ~isscalar(a)
        r = varnholt_jet(varnholt_jet_op('linear', double(a), b.n, b.K, b.C), b.n, b.K);
      else
        r = combine('multiply', a, b);
      end
    end
    function r = mrdivide(a, b)
      r = combine('divide', a, b);
    end
    function r = power(a, p)
      if isa(p, 'varnholt_jet')
        r = exp(log(a) .* p);
      elseif isa(a, 'varnholt_jet') && isscalar(p)
        r = unary_with(a, 'power', double(p));
      else
        error('varnholt:jets:inputType', 'A jet''s power must be a scalar or a jet.');
      end
    end
    function r = mpower(a, p)
      r = power(a, p);
    end
    function r = uminus(a)
      r = unary(a, 'negate');
    end
    function r = uplus(a)
      r = a;
    end
    function r = exp(a)
      r = unary(a, 'exp');
    end
    function r = log(a)
      r = unary(a, 'log');
    end
    function r = log1p(a)
      r = unary(a, 'log1p');
    end
    function r = expm1(a)
      r = unary(a, 'expm1');
    end
    function r = sqrt(a)
      r = unary(a, 'sqrt');
    end
    function r = sin(a)
      r = unary(a, 'sin');
    end
    function r = cos(a)
      r = unary(a, 'cos');
    end
    function r = tan(a)
      r = unary(a, 'tan');
    end
    function r = sinh(a)
      r = unary(a, 'sinh');
    end
    function r = cosh(a)
      r = unary(a, 'cosh');
    end
    function r = tanh(a)
      r = unary(a, 'tanh');
    end
    function r = atan(a)
      r = unary(a, 'atan');
    end
    function r = asin(a)
      r = unary(a, 'asin');
    end
    function r = acos(a)
      r = unary(a, 'acos');
    end
    function r = erf(a)
      r = unary(a, 'erf');
    end
    function r = compose(a, D)
      if isvector(D) && numel(D) == a.K + 1 && rows(a) ~= 1
        D = repmat(D(:)', rows(a), 1);
      end
      r = varnholt_jet(varnholt_jet_op('compose', a.n, a.K, a.C, double(D)), a.n, a.K);
    end
  end
end

function r = unary(a, name)
  r = varnholt_jet(varnholt_jet_op(name, a.n, a.K, a.C), a.n, a.K);
end

function r = unary_with(a, name, s)
  r = varnholt_jet(varnholt_jet_op(name, a.n, a.K, a.C, s), a.n, a.K);
end

% a OP b for jets and numbers: a number as a scalar goes through the scalar operations (the
% same arithmetic as Python's and C++'s jet-and-number operators), numbers per row become
% constant jets.
function r = combine(op, a, b)
  if isa(a, 'varnholt_jet') && isa(b, 'varnholt_jet')
    r = varnholt_jet(varnholt_jet_op(op, a.n, a.K, a.C, b.n, b.K, b.C), a.n, a.K);
    return;
  end
  if ~isnumeric(a) && ~islogical(a) && ~isa(a, 'varnholt_jet') || ...
     ~isnumeric(b) && ~islogical(b) && ~isa(b, 'varnholt_jet')
    error('varnholt:jets:inputType', 'Jets combine with jets and real numbers.');
  end
  jet_first = isa(a, 'varnholt_jet');
  if jet_first
    j = a; s = b;
  else
    j = b; s = a;
  end
  if ~isreal(s)
    error('varnholt:jets:inputType', 'Jets combine with real numbers.');
  end
  s = double(s);
  if isscalar(s)
    switch op
      case 'add'
        r = unary_with(j, 'add_scalar', s);
      case 'subtract'
        if jet_first
          r = unary_with(j, 'add_scalar', -s);
        else
          r = unary_with(unary(j, 'negate'), 'add_scalar', s);
        end
      case 'multiply'
        r = unary_with(j, 'scale', s);
      case 'divide'
        if jet_first
          r = unary_with(j, 'divide_scalar', s);
        else
          r = unary_with(unary(j, 'reciprocal'), 'scale', s);
        end
    end
    return;
  end
  c = zeros(numel(s), size(j.C, 2));
  c(:, 1) = s(:);
  constant = varnholt_jet(c, j.n, j.K);
  if jet_first
    r = combine(op, j, constant);
  else
    r = combine(op, constant, j);
  end
end

%!test
%! ## The derivatives of exp(x1) x2 + x2^2/2 at (0.5, 2): closed forms, orders 1 to 3
%! x = varnholt_jet.variables ([0.5; 2], 3);
%! y = exp (x(1)) .* x(2) + 0.5 * x(2).^2;
%! D = arrays (y);
%! e = exp (0.5);
%! assert (value (y), 2 * e + 2, 1e-15);
%! assert (D{1}, [2 * e, e + 2], 1e-15);
%! assert (D{2}, [2 * e, e, 1], 1e-15);      # tuples (1,1), (1,2), (2,2)
%! assert (D{3}, [2 * e, e, 0, 0], 1e-15);   # (1,1,1), (1,1,2), (1,2,2), (2,2,2)
%! F = arrays (y, 'full');
%! assert (size (F{3}), [1, 2, 2, 2]);
%! assert (F{2}(1, 2, 1), e, 1e-15);

%!test
%! ## Operators and functions agree with each other bit for bit, as in every host
%! x = varnholt_jet.variables ([0.4; 1.3; -0.2], 5);
%! a = x(1); b = x(2);
%! assert (coefficients (a - 1.5), coefficients (a + (-1.5)));
%! assert (coefficients (b.^3), coefficients (b .* b .* b));
%! assert (coefficients (1 ./ b), varnholt_jet_op ('reciprocal', 3, 5, b.C));
%! M = [1 2 0; 0 -1 0.5];
%! y = M * x;
%! assert (rows (y), 2);
%! assert (coefficients (y(2)), coefficients (-1 * x(2) + 0.5 * x(3)));
%! assert (rows ([a; b; a]), 3);
%! assert (rows (x(2:end)), 2);
%! assert (coefficients (compose (a, exp (0.4) * ones (1, 6))), coefficients (exp (a)), 1e-15);
%! assert (coefficients (sin (a).^2 + cos (a).^2), [1, zeros(1, 55)], 1e-14);

%!error id=varnholt:jets:mismatch varnholt_jet.variables ([1; 2], 3) + varnholt_jet.variables ([1; 2], 2)
%!error id=varnholt:jets:order varnholt_jet.variables ([1; 2], 13)
%!error id=varnholt:jets:rows x = varnholt_jet.variables ([1; 2; 3], 2); x .* x(1:2)
%!error id=varnholt:jets:layout arrays (varnholt_jet.variables (1, 2), 'diagonal')
