function [F, G, g, f, zs] = varnholt_predator_prey()
%VARNHOLT_PREDATOR_PREY  A predator-prey map, an observable and their derivative arrays.
%
%   [F, G, g, f, zs] = varnholt_predator_prey()
%
%   A predator-prey map of Ricker type, prey x and predator y,
%       g(x, y) = ( x * exp(r*(1 - x) - a*y),  y * exp(b*x - d) ),
%   with r = 1, a = 2, b = 1.5, d = 0.75, has the steady state zs = (d/b, r*(1 - d/b)/a),
%   g(zs) = zs. The observable is f(x, y) = log(x + y), the logarithm of the total population.
%   F = {F1, ..., F4} and G = {G1, ..., G4} are the derivative arrays of f and g at zs,
%   orders one to four, full layout [rows, 2^j], built analytically; g and f are function
%   handles of a column vector. varnholt_propagate(F, G, V) propagates them over V steps.

r = 1; a = 2; b = 1.5; d = 0.75;
zs = [d / b; r * (1 - d / b) / a];
g = @(z) [z(1, :) .* exp(r * (1 - z(1, :)) - a * z(2, :)); z(2, :) .* exp(b * z(1, :) - d)];
f = @(z) log(z(1, :) + z(2, :));
n = 2;
c_prey = [-r, -a]; c_pred = [b, 0];
g_partial = @(alpha, m) ricker_partial(alpha, m, (m == 1) * c_prey + (m == 2) * c_pred, zs');
f_partial = @(alpha, t) log_sum_partial(alpha, zs');
F = cell(1, 4); G = cell(1, 4);
for k = 1:4
  F{k} = derivative_array(f_partial, 1, n, k);
  G{k} = derivative_array(g_partial, n, n, k);
end
end

% Partial derivative of order alpha (alpha(j) = how often variable j is differentiated)
% at zs. Each component of g is z_i * exp(c0 + c'*z); at the steady state the exponent is
% zero, so  d^alpha [z_i exp(c0 + c'z)] = z_i * c^alpha + alpha_i * c^(alpha - e_i).
function v = ricker_partial(alpha, i, c, z)
v = z(i) * prod(c .^ alpha);
if alpha(i) > 0
  beta = alpha; beta(i) = beta(i) - 1;
  v = v + alpha(i) * prod(c .^ beta);
end
end

% d^alpha log(x + y) = (-1)^(k-1) (k-1)! / (x + y)^k with k = |alpha|.
function v = log_sum_partial(alpha, z)
k = sum(alpha);
v = (-1)^(k - 1) * factorial(k - 1) / sum(z)^k;
end

% Order-k array [rows, n^k]: column p = i1 + (i2-1)*n + ... holds the derivative with
% respect to x_i1, x_i2, ..., x_ik; every ordering of the indices is filled.
function D = derivative_array(partial, rows, n, k)
D = zeros(rows, n^k);
for p = 1:n^k
  idx = cell(1, k);
  [idx{:}] = ind2sub([n * ones(1, k), 1], p);
  alpha = accumarray([idx{:}]', 1, [n 1])';
  for t = 1:rows
    D(t, p) = partial(alpha, t);
  end
end
end
