function test_merge(folder)
% zeva.merge joins the parts of one experiment into a file that reads like both parts in
% turn, and leaves nothing behind when the library refuses the inputs or the output cannot
% be written.
part1 = fullfile(folder, 'part1.zev');
part2 = fullfile(folder, 'part2.zev');
out = fullfile(folder, 'merged.zev');
zeva.merge(out, {part2, part1});  % the merger orders them by start time
merged = zeva.open(out);
one = zeva.open(part1);
two = zeva.open(part2);
assert(merged.sweeps_known, 'the merged file carries its index');
assert(isequal(merged.start, one.start) && abs(merged.duration - (one.duration + two.duration)) < 1e-9);
% a continuous merge joins the parts without the gap between them
spikes = zeva.events(out, 'spks0001');
first = zeva.events(part1, 'spks0001');
second = zeva.events(part2, 'spks0001');
assert(isequal(spikes.time_ns, [first.time_ns; second.time_ns + int64(one.duration * 1e9)]));
assert(isequal(spikes.waveform, [first.waveform; second.waveform]));
listed = tool_json('events', '--json', out, '--stream', 'trig0001');
triggers = zeva.events(out, 'trig0001');
assert(numel(triggers.time_ns) == listed.count && isequal(triggers.time_ns, int64([listed.events.time_ns]')));

% Refused inputs: the library's reason; no output, no temporary file.
assert_error('zeva:format', 'merge into .*refused\.zev failed: Different recording modes', ...
             @zeva.merge, fullfile(folder, 'refused.zev'), {part1, fullfile(folder, 'triggered.zev')});
assert_error('zeva:format', 'failed: Different sample rate', ...
             @zeva.merge, fullfile(folder, 'refused.zev'), {part1, fullfile(folder, 'rate3k.zev')});
% Inputs the call should not name: the output among them, a file twice.
assert_error('zeva:usage', 'failed: Output file is one of the input files', @zeva.merge, part1, {part1, part2});
assert_error('zeva:usage', 'failed: File given twice', @zeva.merge, fullfile(folder, 'twice.zev'), {part1, part2, part1});
% An output that cannot be created.
assert_error('zeva:io', 'nofolder', @zeva.merge, fullfile(folder, 'nofolder', 'm.zev'), {part1, part2});
listing = dir(folder);
names = {listing.name};
assert(isempty(setdiff(names, {'.', '..', 'continuous.zev', 'triggered.zev', 'rate3k.zev', 'part1.zev', ...
                               'part2.zev', 'events.zev', 'cut.zev', 'damaged.zev', 'text.zev', 'merged.zev'})), ...
       'files left behind: %s', strjoin(names, ' '));
end
