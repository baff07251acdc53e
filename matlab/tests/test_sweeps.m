function test_sweeps(folder)
% The sweeps of zeva.open are those of `zeva sweeps --json`; zeva.sweep reads what the
% library's sweep reader reads; an index folder keeps the index for the next opening.
for name = {'triggered.zev', 'continuous.zev', 'rate3k.zev'}
  path = fullfile(folder, name{1});
  rec = zeva.open(path, 'sweeps', true);
  listed = tool_json('sweeps', '--json', path);
  assert(rec.sweeps_known && rows(rec.sweeps) == listed.count, '%s: %d sweeps', name{1}, rows(rec.sweeps));
  assert(isequal(rec.sweeps, [[listed.sweeps.start_ns]' [listed.sweeps.end_ns]'] / 1e9), name{1});
  % the stop of a recording is the end of its last sweep
  assert(abs(rec.duration - rec.sweeps(end, 2)) < 1e-12, name{1});
end
rec = zeva.open(fullfile(folder, 'triggered.zev'), 'sweeps', true);
assert(isequal(rec.sweeps, [0 0.1; 0.2 0.3; 0.4 0.5; 0.6 0.7]));

% A recording not read before in this session (the gateway keeps the last ones open, with
% their index): the index goes into the folder, and after the gateway has closed everything
% it is read from there.
index = fullfile(folder, 'index');
mkdir(index);
copy = fullfile(folder, 'triggered copy.zev');
copyfile(fullfile(folder, 'triggered.zev'), copy);
first = zeva.open(copy, 'sweeps', true, 'index_dir', index);
kept = dir(fullfile(index, 'zevidx*'));
assert(numel(kept) == 1, 'the index file is kept in the index folder');
clear functions;
again = zeva.open(copy, 'index_dir', [index filesep], 'sweeps', true);
assert(isequal(again.sweeps, first.sweeps));

% The samples of each sweep: the library's sweep reader, the writer's signal.
path = fullfile(folder, 'triggered.zev');
frames = 0;
for i = 1:rows(rec.sweeps)
  for stream = 1:2
    [x, t] = zeva.sweep(path, stream, i);
    channels = rec.streams(stream).channel_count;
    assert(isequal(x, library_read('sweep', path, stream, i, [], channels)), 'sweep %d stream %d', i, stream);
    assert(abs(t(1) - rec.sweeps(i, 1)) < 1e-12 && t(end) < rec.sweeps(i, 2), 'sweep %d times', i);
    for c = 1:channels
      assert(isequal(x(:, c), synth_value(stream - 1, c - 1, frames + (0:rows(x)-1))), 'sweep %d channel %d', i, c);
    end
    physical = zeva.sweep(path, stream, i, 'channels', [channels 1], 'physical', true);
    assert(isequal(physical, double(x(:, [channels 1])) * rec.streams(stream).units_per_ad), 'sweep %d physical', i);
  end
  frames = frames + rows(x);
end
% A continuous recording is one sweep.
continuous = fullfile(folder, 'continuous.zev');
assert(isequal(zeva.sweep(continuous, 1, 1), zeva.read(continuous, 1)));
assert(isequal(zeva.sweep(continuous, 1, 1, 'index_dir', index), zeva.read(continuous, 1)));
assert_error('zeva:usage', 'no sweep 5 in .* \(it has 4 sweeps\)', @zeva.sweep, path, 1, 5);
assert_error('zeva:usage', 'no sweep 0 ', @zeva.sweep, path, 1, 0);
assert_error('zeva:usage', 'no sweep 2 in .* \(it has 1 sweep\)', @zeva.sweep, continuous, 1, 2);
assert_error('zeva:usage', 'the sweep must be a number', @zeva.sweep, path, 1, 'first');
assert_error('zeva:usage', 'holds "trigger" records', @zeva.sweep, path, 'trig0001', 1);
end
