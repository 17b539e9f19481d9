function remove_prefixed_copies(work)
  % Takes the folder of prefixed_copies off the path and deletes it.
  rmpath(work);
  clear mex;
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
end
