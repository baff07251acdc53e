function test_errors(folder)
% Failures are MATLAB errors with the identifiers zeva:io, zeva:format and zeva:usage and a
% message that says what went wrong; none of them takes the interpreter down.
missing = fullfile(folder, 'no such file.zev');
damaged = fullfile(folder, 'damaged.zev');
text = fullfile(folder, 'text.zev');
good = fullfile(folder, 'continuous.zev');

% A file that cannot be opened, and files that are no readable recording, for every function.
calls = {
  @(p) zeva.open(p)
  @(p) zeva.events(p, 'spks0001')
  @(p) zeva.merge(fullfile(folder, 'merged.zev'), {good, p})
};
for k = 1:numel(calls)
  assert_error('zeva:io', 'no such file\.zev: cannot open', calls{k}, missing);
  assert_error('zeva:format', 'damaged\.zev: header unreadable', calls{k}, damaged);
  assert_error('zeva:format', 'text\.zev: not a data file', calls{k}, text);
end
assert(~exist(fullfile(folder, 'merged.zev'), 'file'));
% A folder is no file: the system's reason.
assert_error('zeva:io', 'cannot open \(Is a directory\)', @zeva.open, folder);

% Calls that name what is not there, or pass what is no argument of the function.
usage = {
  'no stream "nosuch" in .*elec0001 \(Electrode Raw Data\), anlg0001 \(Analog Raw Data\), digi0001', @() zeva.events(good, 'nosuch')
  'no stream 0 ', @() zeva.events(good, 0)
  'no stream 6 .*has 5 streams', @() zeva.events(good, 6)
  'no stream 1.5', @() zeva.events(good, 1.5)
  'holds "analog" data.*zeva.read', @() zeva.events(good, 'elec0001')
  't1 lies before t0', @() zeva.events(good, 'spks0001', 0.2, 0.1)
  't0 must be seconds from the recording start', @() zeva.events(good, 'spks0001', -1)
  't0 must be seconds', @() zeva.events(good, 'spks0001', NaN)
  't1 must be a number', @() zeva.events(good, 'spks0001', 0, [1 2])
  'has no option ''wave'' \(it takes ''waveforms''\)', @() zeva.events(good, 'spks0001', 'wave', 1)
  'option ''waveforms'' of zeva.events needs a value', @() zeva.events(good, 'spks0001', 'waveforms')
  'option ''waveforms'' must be true or false', @() zeva.events(good, 'spks0001', 'waveforms', 'yes')
  'the stream must be a text', @() zeva.events(good, {'spks0001'})
  'the path must be a text', @() zeva.open(42)
  'the path must be a text', @() zeva.open(['ab'; 'cd'])
  'option ''index_dir'' must be a text', @() zeva.open(good, 'sweeps', true, 'index_dir', 7)
  'inputs of zeva.merge must be a cell', @() zeva.merge(fullfile(folder, 'm.zev'), good)
  'inputs of zeva.merge must be a cell', @() zeva.merge(fullfile(folder, 'm.zev'), {})
  'each input must be a text', @() zeva.merge(fullfile(folder, 'm.zev'), {good, 3})
  'zeva.events needs 2 arguments', @() zeva.gateway('events', good)
  'no command "frobnicate"', @() zeva.gateway('frobnicate')
  'the command must be a text', @() zeva.gateway(struct())
  'needs a command', @() zeva.gateway()
};
for k = 1:rows(usage)
  assert_error('zeva:usage', usage{k, 1}, usage{k, 2});
end
end
