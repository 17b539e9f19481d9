function [fan, sd] = varnholt_model()
%VARNHOLT_MODEL  From a model to its answers: the demo's model written as ordinary functions.
%
%   [fan, sd] = varnholt_model()
%
%   The predator-prey map g and the observable f (the log total population) are plain
%   functions of the vector of variables; varnholt_arrays differentiates them with jets, to
%   order four at the steady state zs; varnholt_propagate composes them over 20 steps; the
%   fan (varnholt_taylor, radius 0.08 in twelve directions) and the standard deviation of the
%   observable from a Gaussian start (varnholt_moments) follow. fan is [21, 12], the deviation
%   from f(zs) per horizon and direction; sd [1, 21]. The arrays agree with the hand-written
%   ones of varnholt_predator_prey to rounding, and so do the answers.

r = 1; a = 2; b = 1.5; d = 0.75;
zs = [d / b; r * (1 - d / b) / a];                      % the steady state: g(zs) = zs
g = @(z) [z(1) .* exp(r * (1 - z(1)) - a * z(2)); z(2) .* exp(b * z(1) - d)];
f = @(z) log(z(1) + z(2));

G = varnholt_arrays(g, zs, 4, 'FixedPoint', true);     % packed, orders 1 to 4
F = varnholt_arrays(f, zs, 4);
D = cell(1, 4);
[D{:}] = varnholt_propagate(F, G, 20, 'Keep', 0:20, 'Layout', 'packed');

theta = 2 * pi * (0:11) / 12;
h = 0.08 * [cos(theta); sin(theta)];
fan = reshape(varnholt_taylor(D, h), 21, []);          % [1, 21, 12] -> horizon by direction
[~, variance] = varnholt_moments(D, diag([0.08; 0.02].^2), 'Output', 'variance');
sd = sqrt(variance);
fprintf('From the model: standard deviation of log(x + y) after 0, 1, 5, 20 steps: %s\n', ...
        sprintf('%.5f ', sd([1 2 6 21])));
end

%!test
%! ## The same answers as from the hand-written arrays, to rounding
%! [fan, sd] = varnholt_model ();
%! [F, G, ~, ~, zs] = varnholt_predator_prey ();
%! D = cell (1, 4);
%! [D{:}] = varnholt_propagate (F, G, 20, 'Keep', 0:20, 'Layout', 'packed');
%! theta = 2 * pi * (0:11) / 12;
%! fan0 = reshape (varnholt_taylor (D, 0.08 * [cos(theta); sin(theta)]), 21, []);
%! [~, v0] = varnholt_moments (D, diag ([0.08; 0.02].^2), 'Output', 'variance');
%! assert (fan, fan0, 1e-14 * max (abs (fan0(:))));
%! assert (sd, sqrt (v0), 1e-14 * max (sqrt (v0)));
