function example_claims(example, png_file)
% Runs the example 'demo' or 'fan', drawing its picture to png_file, and holds the figures it
% prints to what the README says of them; exits non-zero on the first claim that fails.
if exist(png_file, 'file')
  delete(png_file);
end
switch example
  case 'demo'
    r = varnholt_demo(png_file);
    libraries = {'Varnholt_v3_Mex', 'Varnholt_Mex', 'Varnholt_fast_Mex'};
    % Halving h divides the order-four error by 32, for every library; at the largest steps
    % the terms of order six and above still show, so the last three halvings are held.
    for L = 1:numel(libraries)
      last = r.ratios(L, end-2:end);
      claim(all(abs(last - 32) < 1), ...
            sprintf('%s: error ratios %s, not 32', libraries{L}, mat2str(last, 4)));
    end
    % The libraries agree to rounding.
    claim(all(r.agreement < 1e-14), ...
          sprintf('the libraries differ by a relative %s', mat2str(r.agreement, 3)));
  case 'fan'
    r = varnholt_fan(png_file);
    claim(r.fan_error <= 4.8e-4, sprintf('the fan is %.3g from the map', r.fan_error));
    off4 = abs(r.sd4 ./ r.mc - 1);
    off1 = abs(r.sd1 ./ r.mc - 1);
    claim(max(off4) <= 0.01, sprintf('order four is %.2f%% from Monte Carlo', 100 * max(off4)));
    % The linearisation is visibly off at two steps, by more than Monte Carlo's own error.
    claim(off1(3) > 0.05, sprintf('order one is only %.2f%% off at two steps', 100 * off1(3)));
    % The figures the README prints: at the start, and at two steps for each of the three.
    printed = {r.sd4(1), 0.112, 'order four at the start';
               r.sd1(3), 0.0522, 'order one at two steps';
               r.sd4(3), 0.0559, 'order four at two steps';
               r.mc(3), 0.0563, 'Monte Carlo at two steps'};
    for c = printed'
      [got, want, what] = c{:};
      digits = -floor(log10(want)) + 2;
      claim(round(got * 10^digits) == round(want * 10^digits), ...
            sprintf('%s is %.5f, printed as %g', what, got, want));
    end
  otherwise
    error('unknown example %s', example);
end
f = fopen(png_file);
claim(f >= 0, ['no picture at ' png_file]);
magic = fread(f, 8)';
fclose(f);
claim(isequal(magic, [137 80 78 71 13 10 26 10]), [png_file ' is not a PNG file']);
printf('%s: every claim holds\n', example);
end

function claim(holds, what)
if ~holds
  printf('FAIL: %s\n', what);
  exit(1);
end
end
