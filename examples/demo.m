% Demo: derivatives of a composed map, checked against finite differences.
g = @(x) [0.9*x(1) + 0.1*x(2)^2; 0.5*x(2) - 0.2*x(1)*x(2)];   % transition, fixed point at 0
f = @(x) x(1) + x(1)*x(2);                                     % observable
N5 = 2; N4 = 1;
IN1 = [1 0]; IN2 = [0 1 1 0]; IN3 = zeros(1, 8); IN4 = zeros(1, 16);
IN5 = [0.9 0; 0 0.5];
IN6 = zeros(2, 4); IN6(1, 4) = 0.2; IN6(2, 2) = -0.2; IN6(2, 3) = -0.2;
IN7 = zeros(2, 8); IN8 = zeros(2, 16);
steps = 3;
tic; [O1, O2] = Varnholt_v3_Mex(IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, steps, 1, 2, N4, N5); t = toc;
h = 1e-5; J = zeros(1, 2);
F = @(x) f(g(g(g(x))));
for a = 1:2
  e = zeros(2, 1); e(a) = h;
  J(a) = (F(e) - F(-e)) / (2*h);
end
printf('gradient after %d steps:  library [%.10f %.10f]  finite differences [%.10f %.10f]\n', ...
       steps, O1(1, end, 1), O1(1, end, 2), J(1), J(2));
printf('call took %.3g s\n', t);
