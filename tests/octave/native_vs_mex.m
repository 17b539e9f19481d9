% The Octave-native builds and the MEX builds of every library give the same results, bit for
% bit and shape for shape, and the same errors (identifier and message), call for call: the
% thirteen-input libraries on one table of calls, the functions called by name on another.
% Usage: native_vs_mex(MEX_DIR, OCT_DIR); exits non-zero on any difference.
function native_vs_mex(mex_dir, oct_dir)
  libraries = {'Varnholt_v3_Mex', 'Varnholt_Mex', 'Varnholt_fast_Mex'};
  calls = make_calls();
  named = make_named_calls();
  got = {};
  for build = {{mex_dir, '.mex'}, {oct_dir, '.oct'}}
    [dir, suffix] = build{1}{:};
    addpath(dir);
    for lib = [libraries, {'varnholt_propagate', 'varnholt_tuples', 'varnholt_pack', 'varnholt_unpack'}]
      clear(lib{1});
      [~, ~, ext] = fileparts(which(lib{1}));
      if !strcmp(ext, suffix)
        printf('FAIL %s resolves to %s, not %s\n', lib{1}, which(lib{1}), suffix);
        exit(1);
      end
    end
    results = cell(numel(libraries), numel(calls));
    for l = 1:numel(libraries)
      f = str2func(libraries{l});
      for c = 1:numel(calls)
        results{l, c} = run_call(f, calls{c});
      end
    end
    for c = 1:numel(named)
      results{numel(libraries) + 1, c} = run_call(str2func(named{c}.fn), named{c});
    end
    got{end + 1} = results;
    for lib = [libraries, {'varnholt_propagate', 'varnholt_tuples', 'varnholt_pack', 'varnholt_unpack'}]
      clear(lib{1});
    end
    rmpath(dir);
  end

  failed = 0;
  for l = 1:numel(libraries)
    for c = 1:numel(calls)
      if !same_result(got{1}{l, c}, got{2}{l, c})
        failed++;
        printf('FAIL %s, call %d (%s)\n', libraries{l}, c, calls{c}.what);
      end
    end
  end
  for c = 1:numel(named)
    if !same_result(got{1}{numel(libraries) + 1, c}, got{2}{numel(libraries) + 1, c})
      failed++;
      printf('FAIL %s (%s)\n', named{c}.fn, named{c}.what);
    end
  end
  printf('%d passed, %d failed\n', numel(libraries) * numel(calls) + numel(named) - failed, failed);
  exit(failed > 0);
end

% Inputs with distinct values; symmetric arrays are not needed for bit identity.
function in = problem(N4, N5)
  in = cell(1, 8);
  for k = 1:4
    in{k} = reshape(sin(1:N4 * N5^k) + k, N4, N5^k);
    in{k + 4} = reshape(cos(1:N5^(k + 1)) / (2 * N5 * k), N5, N5^k);
  end
end

function calls = make_calls()
  calls = {};
  % N1 N2 N3 N4 N5, threads (fast library only, [] for none), outputs asked for
  shapes = [3 1 4 5 3 0 4; 2 0 3 1 4 1 4; 1 2 2 9 2 4 4; 2 1 1 4 5 0 2;
            0 1 4 3 2 2 4; 1 0 4 2 2 0 0; -1 1 4 2 2 0 4; 1 0 4 0 3 0 4];
  for s = 1:rows(shapes)
    d = shapes(s, :);
    args = [problem(max(d(4), 0), d(5)), num2cell(d(1:5))];
    if d(6) > 0
      args{end + 1} = d(6);
    end
    calls{end + 1} = struct('args', {args}, 'nargout', d(7), ...
                            'what', sprintf('dims %s', mat2str(d)));
  end
  good = [problem(2, 2), {1, 0, 4, 2, 2}];
  bad = {3, single(good{3}); 5, good{5} + 1i; 7, sparse(good{7}); 9, true; 1, {good{1}};
         12, []; 13, NaN; 11, 1e19; 2, good{2}(:, 1:3); 8, []; 9, 9e18; 9, 3e11};
  for b = 1:rows(bad)
    args = good;
    args{bad{b, 1}} = bad{b, 2};
    if bad{b, 1} == 9 && isequal(bad{b, 2}, 3e11)
      % Outputs too large to create: the platform's out-of-memory error.
      args = [num2cell(ones(1, 8)), {3e11, 1, 1, 1, 1}];
    end
    calls{end + 1} = struct('args', {args}, 'nargout', 1, ...
                            'what', sprintf('bad input %d', bad{b, 1}));
  end
  calls{end + 1} = struct('args', {good(1:12)}, 'nargout', 1, 'what', '12 inputs');
  calls{end + 1} = struct('args', {[good, {1, 1}]}, 'nargout', 1, 'what', '15 inputs');
  calls{end + 1} = struct('args', {good}, 'nargout', 5, 'what', '5 outputs');
end

% Calls by name, good and bad: text given as a character matrix or column (which the two
% hosts' text readers take differently), arrays of many extents, outputs too large to create.
function calls = make_named_calls()
  F = {reshape(sin(1:6), 2, 3), reshape(sin(7:24), 2, 9)};
  G = {reshape(cos(1:9), 3, 3) / 4, reshape(cos(10:36), 3, 9) / 8};
  rows = {
    'varnholt_propagate', {F, G, 2, 'Keep', [0 2 1]}, 2, 'full'
    'varnholt_propagate', {F, G, 2, 'layout', 'PACKED', 'Method', 'legacy'}, 2, 'packed, legacy'
    'varnholt_propagate', {F, G, 1, ['Keep'; 'Keep'], 1}, 1, 'name a character matrix'
    'varnholt_propagate', {F, G, 1, ('Keep')', 1}, 1, 'name a character column'
    'varnholt_propagate', {F, G, 1, reshape('Keep', 1, 2, 2), 1}, 1, 'name of three extents'
    'varnholt_propagate', {F, G, 1, 'Layout', ('full')'}, 1, 'value a character column'
    'varnholt_propagate', {F, G, 1, 'Method', ['fa'; 'st']}, 1, 'value a character matrix'
    'varnholt_propagate', {{zeros(2^62, 0)}, {[]}, 1, 'Keep', [1 1 1 1]}, 1, 'rows times slots beyond 2^63'
    'varnholt_pack', {ones([ones(1, 9), 2, 2]), 2}, 1, 'eleven extents'
    'varnholt_pack', {reshape(1:8, [1, 1, 1, 1, 1, 2, 2, 2]), 3}, 1, 'five leading extents'
    'varnholt_unpack', {ones(1, 1, 1, 1, 1, 1, 3), 2, 2}, 1, 'seven extents'
    'varnholt_unpack', {reshape(1:6, 1, 2, 3), 2, 2}, 1, 'good'
    'varnholt_tuples', {4, 3}, 1, 'good'
  };
  calls = cell(1, size(rows, 1));
  for r = 1:size(rows, 1)
    calls{r} = struct('fn', rows{r, 1}, 'args', {rows{r, 2}}, 'nargout', rows{r, 3}, ...
                      'what', rows{r, 4});
  end
end

% The outputs of one call, or its error.
function r = run_call(f, call)
  r = struct('out', {{}}, 'id', '', 'message', '');
  try
    out = cell(1, max(call.nargout, 1));
    if call.nargout == 0
      out{1} = f(call.args{:});
    else
      [out{:}] = f(call.args{:});
    end
    r.out = out;
  catch err
    r.id = err.identifier;
    r.message = err.message;
  end
end

function ok = same_result(a, b)
  ok = strcmp(a.id, b.id) && strcmp(a.message, b.message) && numel(a.out) == numel(b.out);
  for k = 1:numel(a.out)
    x = a.out{k};
    y = b.out{k};
    ok = ok && strcmp(class(x), class(y)) && isequal(size(x), size(y)) && ...
         isequal(typecast(x(:), 'uint64'), typecast(y(:), 'uint64'));
  end
end
