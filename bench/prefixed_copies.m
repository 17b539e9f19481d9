function work = prefixed_copies(dirs, prefixes, libraries)
  % Copies the MEX files LIBRARIES of each folder DIRS{b} under the prefix PREFIXES{b} into a new
  % temporary folder and puts it on the path, so that the same library of several builds is
  % loaded at once (a MEX file's function is named by its file):
  %   work = prefixed_copies({EARLIER_MEX_DIR, THIS_MEX_DIR}, {'earlier_', 'now_'}, LIBRARIES)
  % Call remove_prefixed_copies(work) when done.
  work = tempname();
  mkdir(work);
  for b = 1:numel(dirs)
    for k = 1:numel(libraries)
      copyfile(fullfile(dirs{b}, [libraries{k} '.mex']), ...
               fullfile(work, [prefixes{b} libraries{k} '.mex']));
    end
  end
  addpath(work);
end
