function shard_local_test ()
  % varnholt_shard on local worker processes against one call of varnholt_propagate, bit for
  % bit: each method, one to three workers, 29 rows (uneven blocks; the fast method's are
  % 16, 8 and 5 rows), all four outputs or the first two, kept slots 0, 2 and 3 of three steps,
  % full and packed inputs and outputs.
  pkg load parallel
  [F, G] = shard_cases (29, 3);
  packed = {cellfun(@(A, j) varnholt_pack (reshape (A, rows (A), []), j), F, {1, 2, 3, 4}, ...
                    'UniformOutput', false), G};
  inputs = struct ('full', {{F, G}}, 'packed', {packed});
  keep = {'Keep', [0 2 3]};
  cases = {
    % method    workers  outputs  inputs    more options
    'fast',     1,       4,       'full',   {}
    'fast',     2,       4,       'full',   {}
    'fast',     3,       4,       'full',   {}
    'fast',     3,       2,       'full',   {'Threads', 2}
    'fast',     3,       4,       'packed', {'Layout', 'packed'}
    'fast',     2,       3,       'full',   {'Layout', 'packed'}
    'current',  1,       4,       'full',   {}
    'current',  2,       2,       'full',   {}
    'current',  3,       4,       'packed', {'Layout', 'packed'}
    'legacy',   1,       4,       'full',   {}
    'legacy',   2,       4,       'packed', {}
    'legacy',   3,       2,       'full',   {}
    'series',   3,       4,       'packed', {'Layout', 'packed'}
    'series',   2,       3,       'full',   {'Threads', 2}
  };
  bad = {};
  for c = 1:rows (cases)
    [method, workers, nout, layout, more] = cases{c, :};
    [Fc, Gc] = inputs.(layout){:};
    options = [{'Method', method}, keep, more];
    one = cell (1, nout);
    [one{:}] = varnholt_propagate (Fc, Gc, 3, options{:});
    shard = cell (1, nout);
    [shard{:}] = varnholt_shard (Fc, Gc, 3, 'Workers', workers, options{:});
    if (! same_bits (shard, one))
      bad{end + 1} = sprintf ('%s, %d workers, %d outputs, %s inputs, %s', method, workers, ...
                              nout, layout, strjoin (cellfun (@num2str, more, 'UniformOutput', false)));
    endif
  endfor

  % More workers than rows: some get none.
  F3 = cellfun (@(A) A(1:2, :), F, 'UniformOutput', false);
  one = cell (1, 4);
  [one{:}] = varnholt_propagate (F3, G, 2, 'Method', 'current');
  shard = cell (1, 4);
  [shard{:}] = varnholt_shard (F3, G, 2, 'Workers', 3, 'Method', 'current');
  if (! same_bits (shard, one))
    bad{end + 1} = 'two rows, three workers';
  endif

  % An error of one call comes before any block runs, unchanged.
  try
    varnholt_shard (F, G, 3, 'Workers', 2, 'Colour', 'red');
    bad{end + 1} = 'an unknown option was accepted';
  catch err
    if (! strcmp (err.identifier, 'varnholt:propagate:option'))
      bad{end + 1} = sprintf ('unknown option: %s (%s)', err.identifier, err.message);
    endif
  end_try_catch

  if (! isempty (bad))
    error ('varnholt_shard differs from one call: %s', strjoin (bad, '; '));
  endif
  printf ('%d splits bit-identical to one call\n', rows (cases) + 1);
endfunction
