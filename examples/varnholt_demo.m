% demo.m: the arrays the libraries return are the derivatives of a composed map.
%
% A predator-prey map of Ricker type, prey x and predator y,
%     g(x, y) = ( x * exp(r*(1 - x) - a*y),  y * exp(b*x - d) ),
% has a steady state z* = (d/b, r*(1 - d/b)/a) with g(z*) = z*. The observable is
% f(x, y) = log(x + y), the logarithm of the total population. We build the derivative
% arrays of g and f at z* analytically, orders one to four, in full symmetric storage, and
% let both libraries propagate them over V steps: slot V + 1 then holds the derivatives of
%     F(z) = f(g(g(...g(z)...)))     (V copies of g)
% at z*. Their order-four Taylor polynomial P must match F up to an error that falls like
% |h|^5 as the displacement h shrinks: halving h divides the error by 32.
%
% Run with "make demo", or in octave-cli with build/mex on the path.

r = 1; a = 2; b = 1.5; d = 0.75;
zs = [d / b; r * (1 - d / b) / a];
g = @(z) [z(1) * exp(r * (1 - z(1)) - a * z(2)); z(2) * exp(b * z(1) - d)];
f = @(z) log(z(1) + z(2));
n = 2;          % variables
V = 5;          % steps

% Partial derivative of order alpha (alpha(j) = how often variable j is differentiated)
% at z*. Each component of g is z_i * exp(c0 + c'*z); at the steady state the exponent is
% zero, so  d^alpha [z_i exp(c0 + c'z)] = z_i * c^alpha + alpha_i * c^(alpha - e_i).
function v = ricker_partial (alpha, i, c, z)
  v = z(i) * prod (c .^ alpha);
  if (alpha(i) > 0)
    beta = alpha; beta(i) -= 1;
    v += alpha(i) * prod (c .^ beta);
  end
end
% d^alpha log(x + y) = (-1)^(k-1) (k-1)! / (x + y)^k with k = |alpha|.
function v = log_sum_partial (alpha, z)
  k = sum (alpha);
  v = (-1)^(k - 1) * factorial (k - 1) / sum (z)^k;
end
% Order-k array [rows, n^k]: column p = i1 + (i2-1)*n + ... holds the derivative with
% respect to x_i1, x_i2, ..., x_ik; every ordering of the indices is filled.
function D = derivative_array (partial, rows, n, k)
  D = zeros (rows, n^k);
  for p = 1:n^k
    idx = cell (1, k);
    [idx{:}] = ind2sub ([n * ones(1, k), 1], p);
    alpha = accumarray ([idx{:}]', 1, [n 1])';
    for t = 1:rows
      D(t, p) = partial (alpha, t);
    end
  end
end

c_prey = [-r, -a]; c_pred = [b, 0];
g_partial = @(alpha, m) ricker_partial (alpha, m, (m == 1) * c_prey + (m == 2) * c_pred, zs');
f_partial = @(alpha, t) log_sum_partial (alpha, zs');
in = cell (1, 8);
for k = 1:4
  in{k} = derivative_array (f_partial, 1, n, k);       % IN1..IN4: the observable
  in{k + 4} = derivative_array (g_partial, n, n, k);   % IN5..IN8: the map
end

printf ('Steady state z* = (%.4f, %.4f), |g(z*) - z*| = %.1e\n', zs, norm (g (zs) - zs));
printf ('Jacobian of g at z*: [%.3f %.3f; %.3f %.3f], eigenvalue modulus %.3f\n\n', ...
        in{5}', max (abs (eig (in{5}))));

% N1 = V steps, N2 = 1 (slot 1 holds f itself), N3 = 4, N4 = 1 row, N5 = n variables.
cur = cell (1, 4); leg = cell (1, 4); fst = cell (1, 4);
had_tmp = exist (fullfile (pwd, 'tmp.txt'), 'file') == 2;
tic; [cur{:}] = Varnholt_v3_Mex (in{:}, V, 1, 4, 1, n); t_cur = toc;
tic; [leg{:}] = Varnholt_Mex (in{:}, V, 1, 4, 1, n); t_leg = toc;
tic; [fst{:}] = Varnholt_fast_Mex (in{:}, V, 1, 4, 1, n, 1); t_fst = toc;
if (! had_tmp && exist (fullfile (pwd, 'tmp.txt'), 'file') == 2)
  delete ('tmp.txt');   % the empty file that Varnholt_v3_Mex creates in the working folder
end

% Taylor polynomial of F at z* from slot V + 1:
%   P(h) = F(z*) + sum over k of 1/k! * sum over tuples OUTk(1, V+1, i1..ik) h_i1 ... h_ik,
% with F(z*) = f(z*) because z* is a fixed point.
Fz = @(z) f (g_power (g, z, V));
function z = g_power (g, z, V)
  for s = 1:V
    z = g (z);
  end
end
function P = taylor (out, slot, value, h, order)
  P = value; w = 1;
  for k = 1:order
    w = kron (w, h);   % h_i1 * h_i2 * ... in the storage order of the arrays
    D = reshape (out{k}(1, slot, :), 1, []);
    P += D * w / factorial (k);
  end
end

u = [0.6; -0.8];                      % direction of the displacement
s = 0.16 ./ 2.^(0:6);
err4 = zeros (size (s)); err3 = zeros (size (s));
for q = 1:numel (s)
  h = s(q) * u;
  exact = Fz (zs + h);
  err4(q) = abs (exact - taylor (cur, V + 1, f (zs), h, 4));
  err3(q) = abs (exact - taylor (cur, V + 1, f (zs), h, 3));
end
printf ('F = f composed with %d copies of g; P = order-four Taylor polynomial from the library\n', V);
printf ('%10s  %12s  %8s    %14s  %8s\n', '|h|', '|F - P|', 'ratio', 'orders 1-3 only', 'ratio');
for q = 1:numel (s)
  if (q == 1)
    printf ('%10.5f  %12.3e  %8s    %14.3e  %8s\n', s(q), err4(q), '', err3(q), '');
  else
    printf ('%10.5f  %12.3e  %8.2f    %14.3e  %8.2f\n', s(q), err4(q), err4(q-1) / err4(q), ...
            err3(q), err3(q-1) / err3(q));
  end
end
last = err4(end-1) / err4(end);
if (abs (last - 32) < 1)
  printf ('Halving h divides the error by 2^5 = 32: the four arrays are the derivatives of F\n');
  printf ('(without the order-four term the ratio is 2^4 = 16).\n\n');
else
  printf ('The ratio is %.2f, not 2^5 = 32: these arrays are NOT the derivatives of F.\n\n', last);
end

rel = 0; rel_fast = 0;
for k = 1:4
  rel = max (rel, max (abs (cur{k}(:) - leg{k}(:))) / max (abs (cur{k}(:))));
  rel_fast = max (rel_fast, max (abs (cur{k}(:) - fst{k}(:))) / max (abs (cur{k}(:))));
end
printf ('Varnholt_v3_Mex and Varnholt_Mex agree to a relative %.1e over all slots and orders\n', rel);
printf ('(the same chain rule, summed in different orders); Varnholt_fast_Mex, which contracts\n');
printf ('one index at a time, agrees with them to %.1e.\n', rel_fast);
printf ('Time for %d steps, %d variables: Varnholt_v3_Mex %.3g ms, Varnholt_Mex %.3g ms, ', V, n, ...
        1e3 * t_cur, 1e3 * t_leg);
printf ('Varnholt_fast_Mex %.3g ms.\n', 1e3 * t_fst);
