function varargout = varnholt_propagate (F, G, steps, varargin)
  % Fixture for the sharding tests of splits and failures, in place of varnholt_propagate.
  % Output j is [rows, 2, j], every element of row t equal to F{1}(t, 1), so a row out of
  % place shows. A block whose rows hold a marked value in column 1 of F{1}:
  %   -1  raises varnholt:fixture:marked     -2  ends its process at once
  %   -3  waits a minute first (a block still running when its server is killed)
  % When VARNHOLT_SHARD_RECORD names an existing folder, each call with rows leaves a file there named
  % "rows-<rows>-threads-<Threads or none>-<pid>-<random>".
  first = F{1}(:, 1);
  record = getenv ('VARNHOLT_SHARD_RECORD');
  if (! isempty (record) && exist (record, 'dir') && ! isempty (first))
    threads = 'none';
    for a = 1:2:numel (varargin)
      if (strcmpi (varargin{a}, 'Threads'))
        threads = sprintf ('%d', varargin{a + 1});
      endif
    endfor
    name = sprintf ('rows-%d-threads-%s-%d-%d', numel (first), threads, getpid (), randi (1e9));
    fclose (fopen (fullfile (record, name), 'w'));
  endif
  if (any (first == -1))
    error ('varnholt:fixture:marked', 'a row marked to fail');
  elseif (any (first == -2))
    kill (getpid (), 9);
  elseif (any (first == -3))
    pause (60);
  endif
  varargout = cell (1, max (nargout, 1));
  for j = 1:numel (varargout)
    varargout{j} = repmat (first, [1, 2, j]);
  endfor
endfunction
