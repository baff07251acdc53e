function run_test(name)
% Runs the test function NAME on a fresh folder of recordings and ends the interpreter with
% status 0 when it passes, 1 when it fails.
warning('off', 'Octave:shadowed-function');  % zeva.merge beside Octave's own merge
folder = tempname();
mkdir(folder);
home = cd(folder);  % no package is found in the working folder
status = 0;
try
  fixture('write', folder);
  feval(name, folder);
  printf('%s: passed\n', name);
catch err
  status = 1;
  fprintf(2, '%s: FAILED: %s\n', name, err.message);
  for k = 1:numel(err.stack)
    fprintf(2, '  at %s line %d\n', err.stack(k).name, err.stack(k).line);
  end
end
cd(home);
confirm_recursive_rmdir(false);
rmdir(folder, 's');
exit(status);
end
