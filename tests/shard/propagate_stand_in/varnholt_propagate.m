function varargout = varnholt_propagate (F, G, steps, varargin)
  % Test-only stand-in for the package's varnholt_propagate, used by the sharding tests until
  % that function is built: the same call shape (F = {F1..Fk}, G = {G1..Gk}, steps, options
  % 'Order', 'Keep', 'Method', 'Threads', 'Progress'), full layout only, computed by one call of
  % the thirteen-input library of the method. Dj is [N4, numel(Keep), N5, ..., N5] (j trailing N5).
  % Shape checks are minimal: it is a fixture, not the product.
  opts = struct ('order', numel (F), 'keep', steps, 'layout', 'full', 'method', 'fast', ...
                 'threads', [], 'progress', 'auto');
  for a = 1:2:numel (varargin)
    name = lower (varargin{a});
    if (! isfield (opts, name))
      error ('varnholt:propagate:option', 'varnholt_propagate: unknown option ''%s''.', varargin{a});
    endif
    opts.(name) = varargin{a + 1};
  endfor
  if (! strcmp (opts.layout, 'full'))
    error ('varnholt:propagate:layout', 'varnholt_propagate (stand-in): full layout only.');
  endif
  k = opts.order;
  N4 = rows (F{1});
  N5 = rows (G{1});
  for j = 1:k
    if (! isequal (size (F{j}), [N4, N5^j]) && ! isequal (size (F{j}), [N4, N5 * ones(1, j)]))
      error ('varnholt:propagate:shape', 'varnholt_propagate: F%d must be [%d, %d].', j, N4, N5^j);
    endif
  endfor
  in = cell (1, 8);
  for j = 1:4
    if (j <= k)
      in{j} = F{j};
      in{j + 4} = G{j};
    else
      in{j} = zeros (N4, N5^j);
      in{j + 4} = [];
    endif
  endfor
  dims = {steps, 1, k, N4, N5};
  switch (opts.method)
    case 'fast'
      threads = opts.threads;
      if (isempty (threads))
        threads = 0;
      endif
      [out{1:4}] = Varnholt_fast_Mex (in{:}, dims{:}, threads);
    case 'current'
      [out{1:4}] = Varnholt_v3_Mex (in{:}, dims{:});
    case 'legacy'
      [out{1:4}] = Varnholt_Mex (in{:}, dims{:});
    otherwise
      error ('varnholt:propagate:method', 'varnholt_propagate: unknown method ''%s''.', opts.method);
  endswitch
  keep = opts.keep(:).' + 1;
  varargout = cell (1, max (nargout, 1));
  for j = 1:numel (varargout)
    varargout{j} = reshape (out{j}(:, keep, :), [N4, numel(keep), N5 * ones(1, j)]);
  endfor
endfunction
