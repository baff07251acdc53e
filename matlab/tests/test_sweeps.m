function test_sweeps(folder)
% The sweeps of zeva.open are those of `zeva sweeps --json`; an index folder keeps the index
% for the next opening.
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

index = fullfile(folder, 'index');
mkdir(index);
first = zeva.open(fullfile(folder, 'triggered.zev'), 'sweeps', true, 'index_dir', index);
kept = dir(fullfile(index, 'zevidx*'));
assert(numel(kept) == 1, 'the index file is kept in the index folder');
again = zeva.open(fullfile(folder, 'triggered.zev'), 'index_dir', [index filesep], 'sweeps', true);
assert(isequal(again.sweeps, first.sweeps));
end
