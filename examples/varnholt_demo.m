function result = varnholt_demo(png_file)
%VARNHOLT_DEMO  The arrays the libraries return are the derivatives of a composed map.
%
%   varnholt_demo          prints the demo and draws the convergence picture to
%                          varnholt_convergence.png in the temporary folder
%   varnholt_demo(FILE)    draws it to FILE instead
%   R = varnholt_demo(...) also returns the figures it prints: R.ratios(L, q) is
%                          err(q) / err(q + 1) of library L (1 current, 2 legacy, 3 fast),
%                          R.agreement the largest relative difference of the legacy and the
%                          fast library from the current one
%
%   A predator-prey map of Ricker type, prey x and predator y,
%       g(x, y) = ( x * exp(r*(1 - x) - a*y),  y * exp(b*x - d) ),
%   has a steady state z* = (d/b, r*(1 - d/b)/a) with g(z*) = z*. The observable is
%   f(x, y) = log(x + y), the logarithm of the total population. The demo takes the
%   derivative arrays of g and f at z* (varnholt_predator_prey, analytic, orders one to four,
%   full symmetric storage) and lets the libraries propagate them over V steps: slot V + 1 then holds the
%   derivatives of
%       F(z) = f(g(g(...g(z)...)))     (V copies of g)
%   at z*. Their order-four Taylor polynomial P must match F up to an error that falls like
%   |h|^5 as the displacement h shrinks: halving h divides the error by 32.
%
%   The libraries (Varnholt_v3_Mex, Varnholt_Mex, Varnholt_fast_Mex) and
%   varnholt_predator_prey must be on the path (build/oct, or build/mex).
%   Written in the syntax MATLAB and Octave share; in Octave the picture is drawn by gnuplot.

if nargin < 1
  png_file = fullfile(tempdir, 'varnholt_convergence.png');
end
[F, G, g, f, zs] = varnholt_predator_prey();
n = 2;          % variables
V = 5;          % steps
in = [F, G];    % IN1..IN4: the observable, IN5..IN8: the map

fprintf('Steady state z* = (%.4f, %.4f), |g(z*) - z*| = %.1e\n', zs, norm(g(zs) - zs));
fprintf('Jacobian of g at z*: [%.3f %.3f; %.3f %.3f], eigenvalue modulus %.3f\n\n', ...
        in{5}', max(abs(eig(in{5}))));

% N1 = V steps, N2 = 1 (slot 1 holds f itself), N3 = 4, N4 = 1 row, N5 = n variables.
had_tmp = exist(fullfile(pwd, 'tmp.txt'), 'file') == 2;
[cur, t_cur] = timed_call(@Varnholt_v3_Mex, [in, {V, 1, 4, 1, n}]);
[leg, t_leg] = timed_call(@Varnholt_Mex, [in, {V, 1, 4, 1, n}]);
[fst, t_fst] = timed_call(@Varnholt_fast_Mex, [in, {V, 1, 4, 1, n, 1}]);
if ~had_tmp && exist(fullfile(pwd, 'tmp.txt'), 'file') == 2
  delete('tmp.txt');   % the empty file that Varnholt_v3_Mex creates in the working folder
end

% Taylor polynomial of F at z* from slot V + 1:
%   P(h) = F(z*) + sum over k of 1/k! * sum over tuples OUTk(1, V+1, i1..ik) h_i1 ... h_ik,
% with F(z*) = f(z*) because z* is a fixed point.
u = [0.6; -0.8];                      % direction of the displacement
s = 0.16 ./ 2.^(0:6);
outs = {cur, leg, fst};
err = zeros(numel(outs), numel(s)); err3 = zeros(size(s));
for q = 1:numel(s)
  h = s(q) * u;
  exact = f(g_power(g, zs + h, V));
  for L = 1:numel(outs)
    err(L, q) = abs(exact - taylor(outs{L}, V + 1, f(zs), h, 4));
  end
  err3(q) = abs(exact - taylor(cur, V + 1, f(zs), h, 3));
end
err4 = err(1, :);
ratios = err(:, 1:end-1) ./ err(:, 2:end);
fprintf('F = f composed with %d copies of g; P = order-four Taylor polynomial from the library\n', V);
fprintf('%10s  %12s  %8s    %14s  %8s\n', '|h|', '|F - P|', 'ratio', 'orders 1-3 only', 'ratio');
for q = 1:numel(s)
  if q == 1
    fprintf('%10.5f  %12.3e  %8s    %14.3e  %8s\n', s(q), err4(q), '', err3(q), '');
  else
    fprintf('%10.5f  %12.3e  %8.2f    %14.3e  %8.2f\n', s(q), err4(q), err4(q-1) / err4(q), ...
            err3(q), err3(q-1) / err3(q));
  end
end
last = ratios(:, end);
if all(abs(last - 32) < 1)
  fprintf('Halving h divides the error by 2^5 = 32: the four arrays are the derivatives of F\n');
  fprintf('(without the order-four term the ratio is 2^4 = 16).\n');
else
  fprintf('The ratio is %.2f, not 2^5 = 32: these arrays are NOT the derivatives of F.\n', ...
          last(find(abs(last - 32) >= 1, 1)));
end
fprintf('Last ratio of each library: Varnholt_v3_Mex %.2f, Varnholt_Mex %.2f, Varnholt_fast_Mex %.2f\n', last);
if draw_convergence(png_file, s, err4, err3)
  fprintf('The picture: %s\n\n', png_file);
else
  fprintf('(no picture drawn: gnuplot is missing)\n\n');
end

rel = 0; rel_fast = 0;
for k = 1:4
  rel = max(rel, max(abs(cur{k}(:) - leg{k}(:))) / max(abs(cur{k}(:))));
  rel_fast = max(rel_fast, max(abs(cur{k}(:) - fst{k}(:))) / max(abs(cur{k}(:))));
end
fprintf('Varnholt_v3_Mex and Varnholt_Mex agree to a relative %.1e over all slots and orders\n', rel);
fprintf('(the same chain rule, summed in different orders); Varnholt_fast_Mex, which contracts\n');
fprintf('one index at a time, agrees with them to %.1e.\n', rel_fast);
fprintf('Median of %d calls after a first one, %d steps, %d variables: Varnholt_v3_Mex %.3g us,\n', ...
        21, V, n, 1e6 * t_cur);
fprintf('Varnholt_Mex %.3g us, Varnholt_fast_Mex (one thread) %.3g us.\n', 1e6 * t_leg, 1e6 * t_fst);
if nargout > 0
  result = struct('ratios', ratios, 'agreement', [rel, rel_fast]);
end
end

% Four outputs of one call, and the median time of 21 calls made after a first one (which
% loads the library and is not counted).
function [out, t] = timed_call(library, args)
out = cell(1, 4);
[out{:}] = library(args{:});
times = zeros(1, 21);
for rep = 1:numel(times)
  tic;
  [out{:}] = library(args{:});
  times(rep) = toc;
end
t = median(times);
end

function z = g_power(g, z, V)
for step = 1:V
  z = g(z);
end
end

function P = taylor(out, slot, value, h, order)
P = value; w = 1;
for k = 1:order
  w = kron(w, h);   % h_i1 * h_i2 * ... in the storage order of the arrays
  D = reshape(out{k}(1, slot, :), 1, []);
  P = P + D * w / factorial(k);
end
end

% Log-log picture of the error against |h| with an h^5 reference line, a tenth of the error at
% the smallest step, so that it runs parallel below the order-four errors. MATLAB draws it with its own graphics; Octave hands it to gnuplot, which needs no
% display and no font of Octave's own. False when there is nothing to draw with.
function drawn = draw_convergence(png_file, s, err4, err3)
reference = 0.1 * err4(end) * (s / s(end)).^5;
if exist('OCTAVE_VERSION', 'builtin') == 0
  fig = figure('Visible', 'off');
  loglog(s, err4, 'o-', s, err3, 's-', s, reference, 'k--');
  grid on;
  xlabel('|h|'); ylabel('|F(z* + h) - P(h)|');
  legend('orders 1-4', 'orders 1-3', 'C h^5', 'Location', 'southeast');
  title('Taylor polynomial of the composed map from the library''s arrays');
  print(fig, '-dpng', '-r100', png_file);
  close(fig);
  drawn = true;
  return;
end
[status, ~] = system('command -v gnuplot');
drawn = status == 0;
if ~drawn
  return;
end
data = [tempname() '.dat'];
script = [tempname() '.gp'];
fid = fopen(data, 'w');
fprintf(fid, '%.17g %.17g %.17g %.17g\n', [s; err4; err3; reference]);
fclose(fid);
fid = fopen(script, 'w');
fprintf(fid, 'set terminal pngcairo size 720,540 font "sans,11"\n');
fprintf(fid, 'set output "%s"\n', png_file);
fprintf(fid, 'set logscale xy\nset grid\nset key bottom right\nset format y "10^{%%L}"\n');
fprintf(fid, 'set xlabel "|h|"\nset ylabel "|F(z* + h) - P(h)|"\n');
fprintf(fid, 'set title "Taylor polynomial of the composed map from the library''s arrays"\n');
fprintf(fid, ['plot "%s" using 1:2 with linespoints pt 7 title "orders 1-4", ' ...
              '"" using 1:3 with linespoints pt 5 title "orders 1-3", ' ...
              '"" using 1:4 with lines dt 2 lc rgb "black" title "C h^5"\n'], data);
fclose(fid);
status = system(sprintf('gnuplot "%s"', script));
delete(data);
delete(script);
drawn = status == 0;
end
