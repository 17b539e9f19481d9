function varargout = varnholt_shard(F, G, steps, varargin)
%VARNHOLT_SHARD  varnholt_propagate with the rows shared among processes or machines.
%
%   [D1, ..., Dk] = varnholt_shard(F, G, steps, 'Workers', n, Name, Value, ...)
%   [D1, ..., Dk] = varnholt_shard(F, G, steps, 'Cluster', connections, Name, Value, ...)
%
%   The call of varnholt_propagate (the same F, G, steps, options and outputs), with the rows
%   of F split into contiguous blocks that run at the same time, one block per worker:
%     'Workers', n          n local processes: in Octave, copies of this process made with
%                           fork (POSIX systems; the parallel package must be there, its
%                           fsave, fload and __exit__ carry the results); in MATLAB, a parfor
%                           loop over the blocks on the parallel pool (at most n workers; the
%                           pool MATLAB opens or has open).
%     'Cluster', conns      one block per server of a network opened with pconnect (Octave's
%                           parallel package). Every server needs varnholt_propagate on its
%                           path, for example reval('pkg load varnholt', conns).
%   The outputs are put back together in row order. Rows never influence each other in any
%   method, so the results are bit-identical to one call of varnholt_propagate with the same
%   arguments, for every method, every worker count and every split.
%
%   Blocks. Every row costs the same, so a block's work is its row count, except that the
%   'fast' and 'series' methods work on tiles of eight rows (a part-filled tile costs about as
%   much as a full one): their blocks are whole tiles, and only the last block ends in a
%   part-filled one.
%   Local workers get equal shares (in Octave at most one worker per processor). On a
%   cluster each server's share is proportional to the
%   threads it will use: the 'Threads' value (at most the server's processors) with 'fast' or
%   'series',
%   all its processors when 'Threads' is not given, one thread with the exact methods. With
%   fewer rows than workers some workers get no block.
%
%   Threads. Without 'Threads', local workers running 'fast' or 'series' share the processors:
%   floor(processors / n) threads each (at least one). On a cluster each server uses its
%   own default. The thread count never changes a bit of the results.
%
%   Progress. The workers show none; 'Progress', true prints one line per finished block
%   (false, 0, 1 and 'auto' are taken as varnholt_propagate takes them; 'auto' prints none).
%
%   Traffic and memory. A local worker is a copy of the calling process: it shares F and G
%   with it (nothing is sent) and copies its own rows of F. Its outputs come back through a
%   file in a new private folder (in /dev/shm, in memory, where there is one; else, or when
%   /dev/shm has no room for them, in one in tempdir), which the caller reads and deletes as
%   soon as it is complete; the folders go at the end of the call, finished or not. The
%   caller waits sleeping, with a look at the workers at most every 20 ms. A cluster server receives its rows of F
%   and all of G once and returns the kept slots of its rows only. A worker holds its rows of
%   F, G, the kept slots of its rows and the method's workspace for its rows. The caller
%   holds F, G and the outputs, and one block's outputs (local) or one server's (cluster)
%   until they are copied into place; with 'Workers' the files hold up to all the outputs
%   once more while the call runs.
%
%   Failures. When a block raises an error on its worker, or a worker process or server is
%   lost, the call raises an error that names the block, its rows and where it ran; no output
%   is returned. The other blocks' work is abandoned: local worker processes are ended
%   and collected; a cluster network is closed (connect
%   again with pconnect; its servers keep running, and a server's session for the closed
%   network ends once its block is done).
%
%   Ctrl-C. In MATLAB the blocks are calls of varnholt_propagate on the pool, which see no
%   Ctrl-C (see "help varnholt_propagate"). In Octave, on a cluster the call stops within a
%   second and closes the network; with 'Workers' it stops at once: the worker processes are ended and collected (Ctrl-C in a
%   terminal reaches them too; each ends without a word). When the calling Octave itself
%   ends during the call, by any signal (SIGKILL included), a watcher process it started
%   for the call ends the workers and removes the folders.
%
%   Errors (identifier, when):
%     varnholt:shard:where     neither or both of 'Workers' and 'Cluster', or a bad value
%                              ('Workers': a positive whole number, full, finite)
%     varnholt:shard:parallel  Octave's parallel package is missing (Debian octave-parallel)
%     varnholt:shard:cluster   'Cluster' in MATLAB, or a network with no open server
%     varnholt:shard:failed    a block raised an error (its message follows)
%     varnholt:shard:lost      a worker process or server was lost, or a local worker could
%                              not be started or return its outputs
%   and every error of varnholt_propagate, raised before any block starts.
%
%   Example: the examples' model on two local workers (in Octave after
%   "pkg load parallel"); with two outputs asked for, the second is D2:
%     [F, G] = varnholt_predator_prey();
%     [D1, D2] = varnholt_shard(F, G, 3, 'Workers', 2, 'Keep', [1 3]);
%
%   See also VARNHOLT_PROPAGATE, PARFOR.

% Tests: run with "test varnholt_shard" (the libraries on the path; the worker test needs
% Octave's parallel package and is skipped without it).

%!error <say where to run> varnholt_shard ({1, 0}, {2, 2}, 1)
%!error <positive whole number> varnholt_shard ({1, 0}, {2, 2}, 1, 'Workers', 0)
%!error <one of 'Workers' and 'Cluster'> varnholt_shard ({1, 0}, {2, 2}, 1, 'Workers', 2, 'Cluster', 3)
%!error <must be \[40, 16\] or \[40, 4, 4\] \(full\) or \[40, 10\] \(packed\); it is \[40, 3\]> varnholt_shard ({ones(40, 4), ones(40, 3)}, {eye(4), ones(4, 16)}, 1, 'Workers', 2)

%!test
%! ## Three rows on two local workers, bit-identical to one call
%! if (! isempty (pkg ('list', 'parallel')))
%!   F = {[1; -2; 3], [0.5; 1; -1]};
%!   G = {2, 2};
%!   [a1, a2] = varnholt_propagate (F, G, 2, 'Keep', [0 1 2], 'Method', 'current');
%!   [b1, b2] = varnholt_shard (F, G, 2, 'Workers', 2, 'Keep', [0 1 2], 'Method', 'current');
%!   assert (isequal (typecast (b1(:), 'uint64'), typecast (a1(:), 'uint64')));
%!   assert (isequal (typecast (b2(:), 'uint64'), typecast (a2(:), 'uint64')));
%!   assert (size (b2), [3, 3]);
%! endif

% Index conventions: rows are the first dimension of F{j} and of every output; a block is
% rows first..last of each. Outputs are assembled by plain copies, so no value is rounded
% again.

[where, target, options, progress] = read_where(varargin);
nout = max(nargout, 1);
varargout = cell(1, nout);
if ~iscell(F) || isempty(F) || ~same_rows(F)
  % Not a batch of rows this function can split: one call, with that call's own error.
  [varargout{:}] = varnholt_propagate(F, G, steps, options{:});
  return
end
N4 = size(F{1}, 1);

% Every check of one call, on no rows: errors appear here, before any worker starts, and
% the outputs' trailing shapes come with it.
probe = cell(1, nout);
try
  [probe{:}] = varnholt_propagate(take_rows(F, 1, 0), G, steps, options{:}, 'Progress', false);
catch
  % The same checks on all rows give the same error, with the caller's row count in it: they
  % fail before anything is computed.
  [varargout{:}] = varnholt_propagate(F, G, steps, options{:}, 'Progress', false);
  return
end
if N4 == 0
  varargout = probe;
  return
end

[method, threads] = method_and_threads(options);
unit = 1;
if threaded(method)
  unit = 8;
end

if strcmp(where, 'workers')
  if is_octave()
    target = min(target, processors());  % more processes than processors only queue
  end
  weights = ones(1, target);
  if threaded(method) && isempty(threads)
    options = [options, {'Threads', max(1, floor(processors() / target))}];
  end
else
  [servers, nprocs] = open_servers(target);
  weights = cluster_weights(method, threads, nprocs);
end
blocks = split_rows(N4, unit, weights);
options = [options, {'Progress', false}];

if strcmp(where, 'cluster')
  varargout = run_cluster(F, G, steps, options, nout, blocks, target, servers, probe, progress);
elseif is_octave()
  varargout = run_local(F, G, steps, options, nout, blocks, probe, progress);
else
  varargout = run_parfor(F, G, steps, options, nout, blocks, target, probe, progress);
end
end

% ---- options ----

% Takes 'Workers' / 'Cluster' and 'Progress' out of the options; the rest go to every
% block's varnholt_propagate call unchanged.
function [where, target, options, progress] = read_where(args)
where = '';
target = [];
progress = false;
keep = true(1, numel(args));
for a = 1:2:numel(args) - 1
  name = args{a};
  if ~ischar(name)
    continue
  end
  switch lower(name)
    case {'workers', 'cluster'}
      if ~isempty(where)
        error('varnholt:shard:where', ...
              'varnholt_shard: give one of ''Workers'' and ''Cluster'', once.');
      end
      where = lower(name);
      target = args{a + 1};
      keep(a:a + 1) = false;
    case 'progress'
      progress = read_progress(args{a + 1});
      keep(a:a + 1) = false;
  end
end
options = args(keep);
if isempty(where)
  error('varnholt:shard:where', ...
        'varnholt_shard: say where to run: ''Workers'', n or ''Cluster'', connections.');
end
if strcmp(where, 'workers')
  if ~isnumeric(target) || ~isscalar(target) || ~isreal(target) || issparse(target) ...
     || ~isfinite(target) || target < 1 || target ~= fix(target)
    error('varnholt:shard:where', ...
          'varnholt_shard: ''Workers'' must be a positive whole number (a full, finite scalar).');
  end
  target = double(target);
  if is_octave()
    need_parallel();
  end
else
  if ~is_octave()
    error('varnholt:shard:cluster', ...
          'varnholt_shard: ''Cluster'' needs Octave''s parallel package; in MATLAB use ''Workers''.');
  end
  need_parallel();
  if ~isa(target, 'pconnections')
    error('varnholt:shard:where', ...
          'varnholt_shard: ''Cluster'' must be a network opened with pconnect.');
  end
end
end

% 'Progress' as varnholt_propagate takes it: true, false, 1, 0 or 'auto' (for the blocks, which
% show nothing: no line).
function shown = read_progress(value)
if (islogical(value) || isnumeric(value)) && isscalar(value) && isreal(value) ...
   && ~issparse(value) && (value == 0 || value == 1)
  shown = logical(value);
elseif ischar(value) && strcmpi(value, 'auto')
  shown = false;
else
  error('varnholt:propagate:optionValue', ...
        'varnholt_shard: Progress must be true, false or ''auto''.');
end
end

% The methods that compute eight rows at a time and take threads: fast, series and auto (one
% of the two by the order).
function t = threaded(method)
t = any(strcmp(method, {'auto', 'fast', 'series'}));
end

function [method, threads] = method_and_threads(options)
method = 'auto';
threads = [];
for a = 1:2:numel(options) - 1
  if ischar(options{a}) && strcmpi(options{a}, 'method') && ischar(options{a + 1})
    method = lower(options{a + 1});
  elseif ischar(options{a}) && strcmpi(options{a}, 'threads')
    threads = options{a + 1};
  end
end
end

function need_parallel()
if exist('parcellfun', 'file') ~= 2
  try
    pkg('load', 'parallel');
  catch
    error('varnholt:shard:parallel', ...
          ['varnholt_shard: needs Octave''s parallel package ', ...
           '(Debian octave-parallel, then pkg load parallel).']);
  end
end
end

% ---- rows and blocks ----

function ok = same_rows(F)
ok = true;
for j = 2:numel(F)
  ok = ok && size(F{j}, 1) == size(F{1}, 1);
end
end

% Rows first..last of every array of F, trailing dimensions as they are.
function B = take_rows(F, first, last)
B = cell(size(F));
for j = 1:numel(F)
  trailing = repmat({':'}, 1, max(ndims(F{j}) - 1, 1));
  B{j} = F{j}(first:last, trailing{:});
end
end

% The rows of F of every block, one cell per block.
function parts = block_rows(F, blocks)
parts = cell(size(blocks, 1), 1);
for b = 1:size(blocks, 1)
  parts{b} = take_rows(F, blocks(b, 1), blocks(b, 2));
end
end

% Blocks of whole units of rows (the last unit may be part-filled), shared in proportion to
% the weights: each block gets floor(units * w / sum(w)) units and the units left over go to
% the largest remainders, the earlier block first among equals. Blocks with no unit are
% dropped. Returns [first, last, worker] per block, in row order.
function blocks = split_rows(N4, unit, weights)
units = ceil(N4 / unit);
share = units * weights(:)' / sum(weights);
counts = floor(share);
[~, order] = sort(counts - share);  % largest remainder first; sort is stable
left = units - sum(counts);
counts(order(1:left)) = counts(order(1:left)) + 1;
worker = find(counts > 0);
ends = cumsum(counts(worker));
last = min(ends * unit, N4);
first = [1, last(1:end - 1) + 1];
blocks = [first(:), last(:), worker(:)];
end

% One block's call on a worker, as an anonymous function of (rows of F, G): errors come back
% as a value (cellfun's ErrorHandler), so the caller can name the block. The result is a
% 1-by-1 cell per output. extra: more arguments the call ignores, evaluated first.
function job = block_job(steps, options)
run = @(Fb, Gb, varargin) varnholt_propagate(Fb, Gb, steps, options{:});
fail = @(err, varargin) deal(struct('varnholt_shard_failure', err.message, ...
                                    'identifier', err.identifier));
job = @(Fb, Gb, extra) cellfun(run, {Fb}, {Gb}, {extra}, 'UniformOutput', false, ...
                               'ErrorHandler', fail);
end

function failed = is_failure(result)
failed = isstruct(result) && isfield(result, 'varnholt_shard_failure');
end

function D = empty_outputs(N4, probe)
D = cell(size(probe));
for j = 1:numel(probe)
  s = size(probe{j});
  D{j} = zeros([N4, s(2:end)]);
end
end

function D = place(D, first, last, results)
for j = 1:numel(D)
  D{j}(first:last, :) = results{j}(:, :);
end
end

function text = block_text(blocks, b)
text = sprintf('block %d of %d (rows %d to %d)', b, size(blocks, 1), blocks(b, 1), blocks(b, 2));
end

% ---- local processes: fork ----

% Each block runs in a copy of this process made with fork, so F and G are there already
% (shared pages, nothing is sent). A worker saves its block's outputs into a file of a
% private folder in Octave's binary form (fsave of the parallel package): in memory
% (/dev/shm) where there is one, else, or when that is full, on disk (tempdir); the caller
% makes the outputs while the workers compute, and loads each block's file and copies it into
% place as soon as it is complete. A watcher process ends the workers and removes the folders
% if this process ends first, by whatever signal (see start_watcher). The wait sleeps between
% looks, longer the longer it waits (at most kLongestWait), so Ctrl-C is seen at once: Octave
% has no wait on a pipe or a child process that Ctrl-C interrupts.
function D = run_local(F, G, steps, options, nout, blocks, probe, progress)
nb = size(blocks, 1);
folders = private_folders();
state = containers.Map({'pids', 'watcher'}, {zeros(1, 0), []});
cleanup = onCleanup(@() end_local(state, folders));
state('watcher') = start_watcher(folders);
for b = 1:nb
  [pid, msg] = start_worker(F, G, steps, options, nout, blocks(b, 1), blocks(b, 2), ...
                            folders, b, state('watcher'));
  if pid < 0
    error('varnholt:shard:lost', 'varnholt_shard: %s could not start: %s', ...
          block_text(blocks, b), msg);
  end
  state('pids') = [state('pids'), pid];
  tell_watcher(state('watcher'), pid);
end
D = empty_outputs(size(F{1}, 1), probe);  % while the workers compute
names = [arrayfun(@(b) block_file(folders.memory, b, 'outputs'), 1:nb, 'UniformOutput', false);
         arrayfun(@(b) block_file(folders.disk, b, 'outputs'), 1:nb, 'UniformOutput', false)];
pids = state('pids');
pending = 1:nb;
wait = 0.001;
while ~isempty(pending)
  ended = false;
  for b = pending
    % A block is done when its outputs file appears (the worker renames it once written),
    % without waiting for the worker process to end; a worker that ends without it failed.
    outputs = finished_block(names(:, b));
    if isempty(outputs)
      [got, status] = waitpid(pids(b), WNOHANG());
      if got ~= pids(b)
        continue
      end
      pids(b) = 0;  % collected
      state('pids') = pids;
      outputs = finished_block(names(:, b));
      if isempty(outputs)
        local_failure(blocks, b, folders, status);
      end
    end
    ended = true;
    pending(pending == b) = [];
    part = load_block(outputs, nout);
    for j = 1:nout  % here, not in a function, so that D{j} is not copied
      D{j}(blocks(b, 1):blocks(b, 2), :) = part{j}(:, :);
    end
    if progress
      fprintf('varnholt_shard: %s done on a local worker\n', block_text(blocks, b));
    end
  end
  if ended
    wait = 0.001;
  else
    pause(wait);
    wait = min(1.25 * wait, 0.02);
  end
end
end

function local_failure(blocks, b, folders, status)
failure = block_file(folders.disk, b, 'failure');
if WIFEXITED(status) && WEXITSTATUS(status) == 1 && is_file(failure)
  error('varnholt:shard:failed', 'varnholt_shard: %s failed on a local worker: %s', ...
        block_text(blocks, b), fileread(failure));
end
error('varnholt:shard:lost', ...
      'varnholt_shard: a worker process was lost while computing %s: %s', ...
      block_text(blocks, b), how_ended(status));
end

function yes = is_file(name)
[~, err] = stat(name);
yes = err == 0;
end

% The outputs file of a block, of its names in memory and on disk the one there is; '' while
% there is none.
function name = finished_block(names)
name = '';
for k = 1:numel(names)
  if is_file(names{k})
    name = names{k};
    return
  end
end
end

% The watcher: a copy of this process that waits on a pipe whose only writer is this process.
% It reads the workers' process ids as they start; when the pipe ends without the word that
% the call is over (0), this process has ended, so the watcher kills the workers (SIGKILL,
% which their blocked signals cannot hold off), removes the folders and ends. Returns its
% process id and the pipe's writing end.
function watcher = start_watcher(folders)
[from, to, err, msg] = pipe();
if err ~= 0
  error('varnholt:shard:lost', 'varnholt_shard: cannot make a pipe for the workers: %s', msg);
end
fflush(stdout);
fflush(stderr);
caller = getpid();
guard = onCleanup(@() end_if_worker(caller));
pid = fork();
if pid == 0
  fclose(to);
  watch(from, folders);
end
fclose(from);
if pid < 0
  fclose(to);
  error('varnholt:shard:lost', 'varnholt_shard: cannot start the watcher of the workers');
end
watcher = struct('pid', pid, 'to', to);
end

function watch(from, folders)
pids = zeros(1, 0);
while true
  pid = fread(from, 1, 'int32');
  if isempty(pid)  % the caller has ended
    for p = pids
      kill(p, 9);
    end
    remove_folders(folders);
    feval('__exit__', 0);
  elseif pid == 0  % the call is over; the caller has collected its workers
    feval('__exit__', 0);
  end
  pids(end + 1) = pid;
end
end

function tell_watcher(watcher, pid)
fwrite(watcher.to, pid, 'int32');
fflush(watcher.to);
end

% Forks the worker of block b and returns its process id (or -1 and why not). The guard is
% made before fork, so that an interrupt reaching the worker at any point (Ctrl-C in a
% terminal reaches every process) ends it as this frame unwinds, before it could unwind into
% the caller's frames and run their cleanups; in the caller the guard does nothing. The worker
% closes its copy of the watcher's pipe, so that the pipe ends with the caller.
function [pid, msg] = start_worker(F, G, steps, options, nout, first, last, folders, b, watcher)
caller = getpid();
guard = onCleanup(@() end_if_worker(caller));
fflush(stdout);
fflush(stderr);
[pid, msg] = fork();
if pid == 0
  fclose(watcher.to);
  run_block(F, G, steps, options, nout, first, last, folders, b);
end
end

function end_if_worker(caller)
if getpid() ~= caller
  feval('__exit__', 3);
end
end

% A worker: computes rows first..last of block b, saves the outputs (under a name that
% changes once they are complete; on disk when the memory folder has no room) and ends the
% process with _exit, so that none of the caller's cleanups runs here. Exit status 0: done;
% 1: the call raised an error or the outputs could not be written (the message in the
% block's failure file, on disk); 3: interrupted (start_worker's guard ends the process).
function run_block(F, G, steps, options, nout, first, last, folders, b)
status = 3;
try
  out = cell(1, nout);
  [out{:}] = varnholt_propagate(take_rows(F, first, last), G, steps, options{:});
  why = save_block(block_file(folders.memory, b, 'outputs'), out);
  if ~isempty(why) && ~strcmp(folders.memory, folders.disk)
    why = [why, '; ', save_block(block_file(folders.disk, b, 'outputs'), out)];
    if is_file(block_file(folders.disk, b, 'outputs'))
      why = '';
    end
  end
  if ~isempty(why)
    error('varnholt:shard:lost', 'varnholt_shard: cannot write the outputs: %s', why);
  end
  status = 0;
catch err
  fid = fopen(block_file(folders.disk, b, 'failure'), 'w');
  fputs(fid, err.message);
  fclose(fid);
  status = 1;
end
feval('__exit__', status);
end

% Saves the outputs as `name` (written as name.part, renamed once complete); '' when done,
% else what failed, where, and how many bytes were to be written.
function why = save_block(name, out)
why = '';
bytes = sum(cellfun(@numel, out)) * 8;
fid = fopen([name, '.part'], 'w');
if fid < 0
  why = sprintf('cannot create a file in %s', fileparts(name));
  return
end
try
  for j = 1:numel(out)
    fsave(fid, out{j});
  end
  closed = fclose(fid);
  fid = -1;
  if closed ~= 0 || rename([name, '.part'], name) ~= 0
    error('varnholt:shard:lost', 'the file could not be closed');
  end
catch err
  if fid >= 0
    fclose(fid);
  end
  delete([name, '.part']);
  why = sprintf('%s (%.0f MB into %s; is it full?)', err.message, bytes / 1e6, fileparts(name));
end
end

function parts = load_block(name, nout)
parts = cell(1, nout);
fid = fopen(name, 'r');
if fid < 0
  error('varnholt:shard:lost', 'varnholt_shard: a worker''s outputs are missing');
end
for j = 1:nout
  parts{j} = fload(fid);
end
fclose(fid);
delete(name);
end

function name = block_file(folder, b, what)
name = fullfile(folder, sprintf('%s-%d', what, b));
end

function text = how_ended(status)
if WIFSIGNALED(status)
  text = sprintf('ended by signal %d', WTERMSIG(status));
elseif WIFEXITED(status) && WEXITSTATUS(status) == 3
  text = 'interrupted';
else
  text = sprintf('exit status %d', WEXITSTATUS(status));
end
end

% The call's private folders: .memory in /dev/shm where it can be made there, .disk in
% tempdir (the same folder when /dev/shm cannot be used). Each is new, only this user can
% enter it, and has a random name after the caller's process id, which mkdir must create
% (not one that exists already, nor a link).
function folders = private_folders()
folders = struct('memory', '', 'disk', '');
folders.disk = private_folder(tempdir());
folders.memory = folders.disk;
if exist('/dev/shm', 'dir') == 7
  try
    folders.memory = private_folder('/dev/shm');
  catch
    % /dev/shm is not writable here: everything on disk
  end
end
end

function folder = private_folder(base)
for attempt = 1:20
  folder = tempname(base, sprintf('varnholt-shard-%d-', getpid()));
  mask = umask(77);
  [made, msg] = mkdir(folder);
  umask(mask);
  if made && isempty(msg)
    return
  end
end
error('varnholt:shard:lost', 'varnholt_shard: cannot make a temporary folder in %s', base);
end

function remove_folders(folders)
confirm_recursive_rmdir(false, 'local');
rmdir(folders.memory, 's');
if ~strcmp(folders.memory, folders.disk)
  rmdir(folders.disk, 's');
end
end

% After the call, finished or not (an error or an interrupt): workers still running are
% ended and collected, the watcher told that the call is over, and the folders go.
function end_local(state, folders)
pids = state('pids');
for pid = pids(pids > 0)
  kill(pid, 9);
end
for pid = pids(pids > 0)
  waitpid(pid);
end
watcher = state('watcher');
if ~isempty(watcher)
  tell_watcher(watcher, 0);
  fclose(watcher.to);
  waitpid(watcher.pid);
end
remove_folders(folders);
end

% ---- a cluster: rfeval per server ----

function [servers, nprocs] = open_servers(conns)
info = network_get_info(conns);
keep = ~[info.local_machine];
servers = find(keep);
nprocs = [info(keep).nproc];
if isempty(servers) || ~all([info(keep).open])
  error('varnholt:shard:cluster', ...
        'varnholt_shard: ''Cluster'' needs an open network with at least one server.');
end
end

function weights = cluster_weights(method, threads, nprocs)
if ~threaded(method)
  weights = ones(size(nprocs));
elseif isempty(threads) || threads < 1
  weights = nprocs;
else
  weights = min(nprocs, double(threads));
end
end

% Sends every block at once (each server receives its rows and G once), then collects the
% results as they come and copies each into place. The wait polls once a second so that
% Ctrl-C is seen.
function D = run_cluster(F, G, steps, options, nout, blocks, conns, servers, probe, progress)
nb = size(blocks, 1);
info = network_get_info(conns);
names = {info.peername};
state = containers.Map({'done'}, {false});
cleanup = onCleanup(@() end_cluster(state, conns));
job = block_job(steps, options);
for b = 1:nb
  c = conns(servers(blocks(b, 3)));
  try
    rfeval(job, take_rows(F, blocks(b, 1), blocks(b, 2)), G, [], nout, [], c);
  catch err
    lost(blocks, b, names{servers(blocks(b, 3))}, err);
  end
end
D = empty_outputs(size(F{1}, 1), probe);
pending = 1:nb;
while ~isempty(pending)
  try
    ready = select_sockets(conns(servers(blocks(pending, 3))), 1);
  catch err
    % The message names the failed server by its position among the connections watched.
    k = sscanf(regexprep(err.message, '.*index (\d+).*', '$1'), '%d');
    if isempty(k) || k < 1 || k > numel(pending)
      k = 1;
    end
    b = pending(k);
    lost(blocks, b, names{servers(blocks(b, 3))}, err);
  end
  for r = ready(:)'
    b = pending(r);
    name = names{servers(blocks(b, 3))};
    try
      result = precv(conns(servers(blocks(b, 3))));
    catch err
      lost(blocks, b, name, err);
    end
    result = [result{:}];  % one 1-by-1 cell per output
    if is_failure(result{1})
      error('varnholt:shard:failed', 'varnholt_shard: %s failed on %s: %s', ...
            block_text(blocks, b), name, result{1}.varnholt_shard_failure);
    end
    D = place(D, blocks(b, 1), blocks(b, 2), result);
    clear result
    if progress
      fprintf('varnholt_shard: %s done on %s\n', block_text(blocks, b), name);
    end
  end
  pending(ready) = [];
end
state('done') = true;
end

function lost(blocks, b, name, err)
error('varnholt:shard:lost', 'varnholt_shard: %s on %s was lost: %s', ...
      block_text(blocks, b), name, err.message);
end

% After a call that did not finish, results may still be on their way: close the network
% (unless the parallel package has closed it already), so that no later call reads them.
function end_cluster(state, conns)
if state('done')
  return
end
try
  info = network_get_info(conns);
catch
  return  % closed already: network_get_info refuses a closed network
end
if any([info.open])
  sclose(conns);
end
end

% ---- MATLAB: parfor ----

% The same blocks through parfor on MATLAB's parallel pool (Parallel Computing Toolbox): each
% iteration receives its block of F (a sliced variable) and G (sent once per worker).
function D = run_parfor(F, G, steps, options, nout, blocks, n, probe, progress)
nb = size(blocks, 1);
parts = block_rows(F, blocks);
results = cell(nb, 1);
try
  parfor (b = 1:nb, n)
    out = cell(1, nout);
    try
      [out{:}] = varnholt_propagate(parts{b}, G, steps, options{:});
    catch err
      out = {struct('varnholt_shard_failure', err.message, 'identifier', err.identifier)};
    end
    results{b} = out;
  end
catch err
  error('varnholt:shard:lost', 'varnholt_shard: a parallel pool worker was lost: %s', ...
        err.message);
end
D = empty_outputs(size(F{1}, 1), probe);
for b = 1:nb
  if is_failure(results{b}{1})
    error('varnholt:shard:failed', 'varnholt_shard: %s failed on a pool worker: %s', ...
          block_text(blocks, b), results{b}{1}.varnholt_shard_failure);
  end
  D = place(D, blocks(b, 1), blocks(b, 2), results{b});
  results{b} = [];
  if progress
    fprintf('varnholt_shard: %s done\n', block_text(blocks, b));
  end
end
end

% ---- host ----

function yes = is_octave()
yes = exist('OCTAVE_VERSION', 'builtin') ~= 0;
end

function n = processors()
if is_octave()
  n = nproc();
else
  n = feature('numcores');
end
end
