function build(outdir)
%BUILD  Compile the zeva MEX file for this MATLAB or Octave.
%   Run build in this folder once (a C++17 compiler that mex knows and the Boost
%   Filesystem library are needed; mex -setup C++ chooses the compiler in MATLAB), then
%   addpath(this folder) and use zeva.open, zeva.read, zeva.events, zeva.sweep, zeva.merge.
%   build(OUTDIR) puts the MEX file into OUTDIR instead of +zeva.
here = fileparts(mfilename('fullpath'));
if nargin < 1, outdir = fullfile(here, '+zeva'); end
src = fullfile(here, '..', 'src');
files = [{fullfile(here, 'gateway.cpp')}, library_sources(src)];
if exist('OCTAVE_VERSION', 'builtin')
  setenv('CXXFLAGS', [mkoctfile('-p', 'CXXFLAGS') ' -std=c++17']);
  options = {'-o', fullfile(outdir, 'gateway.mex')};
elseif ispc
  options = {'COMPFLAGS=$COMPFLAGS /std:c++17', '-outdir', outdir, '-output', 'gateway'};
else
  options = {'CXXFLAGS=$CXXFLAGS -std=c++17', '-outdir', outdir, '-output', 'gateway'};
end
mex(options{:}, ['-I' src], files{:}, '-lboost_filesystem');
end

function files = library_sources(folder)
% Every .cpp file below FOLDER.
files = {};
entries = dir(folder);
for k = 1:numel(entries)
  e = entries(k);
  path = fullfile(folder, e.name);
  if e.isdir && e.name(1) ~= '.'
    files = [files, library_sources(path)];
  elseif ~e.isdir && numel(e.name) > 4 && strcmp(e.name(end-3:end), '.cpp')
    files{end+1} = path;
  end
end
end
