function result = varnholt_fan(png_file)
%VARNHOLT_FAN  From arrays to answers: impulse responses and uncertainty of the demo's model.
%
%   varnholt_fan          prints the figures and draws the picture to varnholt_fan.png in the
%                         temporary folder
%   varnholt_fan(FILE)    draws it to FILE instead
%   R = varnholt_fan(...) also returns the figures: R.fan_error (the largest |Taylor - map|),
%                         and at horizons 0..V the standard deviations R.sd1 and R.sd4 (orders
%                         one and four) and R.mc (Monte Carlo of the map)
%
%   The demo's predator-prey map and its observable, the log total population
%   (varnholt_predator_prey), are propagated once over 0..V steps (varnholt_propagate, packed).
%   From those arrays:
%   - an impulse-response fan: the observable after v steps from the steady state displaced by
%     h in twelve directions, varnholt_taylor at all horizons in one call, against iterating
%     the map itself;
%   - the standard deviation of the observable after v steps when the start is Gaussian,
%     varnholt_moments, order one (the linearisation) and order four, against Monte Carlo of
%     the map itself.
%   The libraries and varnholt_predator_prey must be on the path (build/oct). Octave: the
%   picture is drawn by gnuplot.

if nargin < 1
  png_file = fullfile(tempdir, 'varnholt_fan.png');
end
[F, G, g, f, zs] = varnholt_predator_prey();
V = 20;
D = cell(1, 4);
[D{:}] = varnholt_propagate(F, G, V, 'Keep', 0:V, 'Layout', 'packed');

% The fan: twelve directions, radius 0.08 (8% of the prey's steady state is 0.04 in x).
theta = 2 * pi * (0:11) / 12;
h = 0.08 * [cos(theta); sin(theta)];
Y = varnholt_taylor(D, h, 'Value', f(zs) * ones(1, V + 1));   % [1, V+1, 12]
fan = reshape(Y, V + 1, []) - f(zs);                         % deviation, horizon by direction
exact = zeros(V + 1, numel(theta));
z = zs + h;
for v = 0:V
  exact(v + 1, :) = f(z) - f(zs);
  z = g(z);
end
fprintf('Fan, radius 0.08: largest |Taylor - map| over 12 directions and %d horizons: %.2e\n', ...
        V + 1, max(abs(fan(:) - exact(:))));

% Uncertainty: start ~ N(zs, diag(s)^2), standard deviations s of prey and predator (six of
% them from zero each, so that no sample leaves the positive quadrant).
s = [0.08; 0.02];
Sigma = diag(s.^2);
[~, var4] = varnholt_moments(D, Sigma, 'Output', 'variance');
[~, var1] = varnholt_moments(D, Sigma, 'Output', 'variance', 'Order', 1);
randn('state', 1);
z = zs + s .* randn(2, 2e5);
mc = zeros(1, V + 1);
for v = 0:V
  mc(v + 1) = std(f(z));
  z = g(z);
end
sd4 = sqrt(var4); sd1 = sqrt(var1);
fprintf('Standard deviation of log(x + y), start N(z*, diag(%g, %g)^2):\n', s);
fprintf('%8s %12s %12s %12s\n', 'steps', 'order 1', 'order 4', 'Monte Carlo');
for v = [0 1 2 5 10 20]
  fprintf('%8d %12.5f %12.5f %12.5f\n', v, sd1(v + 1), sd4(v + 1), mc(v + 1));
end
if draw(png_file, 0:V, fan, exact, sd1, sd4, mc, s)
  fprintf('The picture: %s\n', png_file);
else
  fprintf('(no picture drawn: gnuplot is missing)\n');
end
if nargout > 0
  result = struct('fan_error', max(abs(fan(:) - exact(:))), 'sd1', sd1, 'sd4', sd4, 'mc', mc);
end
end

% Two panels side by side, drawn by gnuplot; false when gnuplot is missing.
function drawn = draw(png_file, v, fan, exact, sd1, sd4, mc, s)
drawn = system('command -v gnuplot > /dev/null') == 0;
if ! drawn
  return;
end
fan_data = [tempname() '.dat'];
sd_data = [tempname() '.dat'];
script = [tempname() '.gp'];
fid = fopen(fan_data, 'w');
fprintf(fid, [repmat('%.17g ', 1, 1 + 2 * columns(fan)) '\n'], [v; fan'; exact']);
fclose(fid);
fid = fopen(sd_data, 'w');
fprintf(fid, '%.17g %.17g %.17g %.17g\n', [v; sd1; sd4; mc]);
fclose(fid);
k = columns(fan);
fid = fopen(script, 'w');
fprintf(fid, 'set terminal pngcairo size 1100,450 font "sans,11"\n');
fprintf(fid, 'set output "%s"\nset multiplot layout 1,2\nset grid\nset xlabel "steps"\n', png_file);
fprintf(fid, 'set ylabel "change of log(x + y)"\n');
fprintf(fid, 'set title ''Impulse responses from varnholt\\_taylor, |h| = 0.08, 12 directions''\n');
fprintf(fid, 'plot for [c=2:%d] "%s" using 1:c with lines lc rgb "#3060c0" notitle, ', k + 1, fan_data);
fprintf(fid, 'for [c=%d:%d] "" using 1:c with points pt 7 ps 0.4 lc rgb "black" notitle\n', k + 2, 2 * k + 1);
fprintf(fid, 'set ylabel "standard deviation of log(x + y)"\nset key top right\n');
fprintf(fid, 'set title ''varnholt\\_moments: standard deviation, start N(z*, diag(%g, %g)^2)''\n', s);
fprintf(fid, ['plot "%s" using 1:2 with lines dt 2 lw 2 title "order 1 (linear)", ' ...
              '"" using 1:3 with lines lw 2 title "order 4", ' ...
              '"" using 1:4 with points pt 6 lc rgb "black" title "Monte Carlo of the map"\n'], sd_data);
fprintf(fid, 'unset multiplot\n');
fclose(fid);
status = system(sprintf('gnuplot "%s"', script));
delete(fan_data);
delete(sd_data);
delete(script);
drawn = status == 0;
end
