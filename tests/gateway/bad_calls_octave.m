% Bad calls in Octave: each raises its identifier, the session survives, inputs are unchanged.
% Run with the directory of one Octave build (MEX files or oct-files) on the path; exits non-zero
% on any failure.
function bad_calls_octave()
  N5 = 2; N4 = 2;
  good = {rand(N4, N5), rand(N4, N5^2), rand(N4, N5^3), rand(N4, N5^4), ...
          rand(N5, N5), rand(N5, N5^2), rand(N5, N5^3), rand(N5, N5^4), 1, 0, 4, N4, N5};
  cases = {
    3,  single(good{3}),     'MATLAB:dblmat:inputType'
    5,  good{5} + 1i,        'MATLAB:dblmat:inputType'
    7,  sparse(good{7}),     'MATLAB:dblmat:inputType'
    11, int32(4),            'MATLAB:dblmat:inputType'
    9,  true,                'MATLAB:dblmat:inputType'
    1,  {good{1}},           'MATLAB:dblmat:inputType'
    12, [],                  'MATLAB:dblmat:dimension'
    13, NaN,                 'MATLAB:dblmat:dimension'
    10, Inf,                 'MATLAB:dblmat:dimension'
    11, 1e19,                'MATLAB:dblmat:dimension'
    2,  good{2}(:, 1:3),     'MATLAB:dblmat:inputSize'
    8,  [],                  'MATLAB:dblmat:inputSize'
    9,  9e18,                'MATLAB:dblmat:outOfMemory'
  };
  passed = 0; failed = 0;
  for lib = {'Varnholt_v3_Mex', 'Varnholt_Mex', 'Varnholt_fast_Mex'}
    f = str2func(lib{1});
    for c = 1:rows(cases)
      args = good;
      args{cases{c, 1}} = cases{c, 2};
      before = args;
      try
        f(args{:});
        got = '(no error)';
      catch err
        got = err.identifier;
      end
      if strcmp(got, cases{c, 3}) && isequaln(args, before)
        passed++;
      else
        failed++;
        printf('FAIL %s input %d: expected %s, got %s\n', lib{1}, cases{c, 1}, cases{c, 3}, got);
      end
    end
    % Counts: 12 inputs, and five outputs.
    try, f(good{1:12}); got = ''; catch err, got = err.identifier; end
    ok1 = strcmp(got, 'MATLAB:dblmat:nInput');
    try, [a, b, c, d, e] = f(good{:}); got = ''; catch err, got = err.identifier; end
    ok2 = strcmp(got, 'MATLAB:dblmat:nOutput');
    % The session is still usable: a good call works and order one is the matrix product.
    [o1, o2] = f(good{:});
    ok3 = isequal(size(o2), [N4, 1, N5, N5]) && ...
          max(abs(reshape(o1(:, 1, :), N4, N5) - good{1} * good{5})(:)) < 1e-14;
    for ok = [ok1, ok2, ok3]
      if ok, passed++; else, failed++; printf('FAIL %s count or good call\n', lib{1}); end
    end
  end
  printf('%d passed, %d failed\n', passed, failed);
  if failed > 0
    exit(1);
  end
end
