function test_build(folder)
% build.m, as a MATLAB user runs it, makes a working MEX file (here with Octave's mex).
here = fileparts(mfilename('fullpath'));
source = fileparts(here);
target = fullfile(folder, 'built');
mkdir(fullfile(target, '+zeva'));
copyfile(fullfile(source, '+zeva', '*.m'), fullfile(target, '+zeva'));
addpath(source);
build(fullfile(target, '+zeva'));
rmpath(source);
% the package built here, not the one of the build tree
for entry = strsplit(path(), pathsep())
  if ~strcmp(entry{1}, '.') && exist(fullfile(entry{1}, '+zeva', 'gateway.mex'), 'file')
    rmpath(entry{1});
  end
end
addpath(target);
clear functions;  % forget the package functions found so far
rehash();
assert(strncmp(which('zeva.gateway'), target, numel(target)), 'zeva.gateway is %s', which('zeva.gateway'));
test_open(folder);
rec = zeva.open(fullfile(folder, 'triggered.zev'), 'sweeps', true);
assert(rows(rec.sweeps) == 4);
assert_error('zeva:format', 'not a data file', @zeva.open, fullfile(folder, 'text.zev'));
end
