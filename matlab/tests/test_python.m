function test_python(folder)
% zeva.read, zeva.sweep's sweeps and zeva.events give what the Python module gives for the
% same recordings: the same frames and the same records, field by field.
here = fileparts(mfilename('fullpath'));
python = getenv('ZEVA_PYTHON');
assert(~isempty(python), 'ZEVA_PYTHON names no interpreter (run the tests through CTest)');
% Python's field names for the fields that both give
names = {'time_ns', 'time_ns'; 'ad', 'ad_value'; 'manual_trigger_count', 'manual_count'; 'trial', 'trial';
         'stimulus', 'stimulus'; 'unit', 'unit_id'; 'hwid', 'hwid'; 'pre_event', 'pre_event_us';
         'time_windows', 'time_windows'; 'count', 'samples'; 'isi', 'isi'; 'rate', 'rate';
         'timestamp', 'timestamp'; 'marker', 'marker'; 'spike_frequency', 'spike_frequency';
         'spike_number', 'spike_number'; 'min', 'min'; 'max', 'max'; 'number', 'number'};
continuous = fullfile(folder, 'continuous.zev');
events = fullfile(folder, 'events.zev');
cases = {
  continuous, 'elec0001', 0.0123456, 0.2000011
  continuous, 'anlg0001', [], []
  continuous, 'digi0001', 0.1, 0.15
  fullfile(folder, 'triggered.zev'), 'elec0001', 0.05, 0.45
  fullfile(folder, 'rate3k.zev'), 'elec0001', 0.1, 0.5
  continuous, 'trig0001', [], []
  continuous, 'spks0001', 0.05, 0.25
  events, 'mean0001', [], []
  events, 'para0001', [], 0.01
  events, 'sppa0001', 0.01, []
  events, 'bspa0001', [], []
};
for k = 1:rows(cases)
  [path, stream, t0, t1] = cases{k, :};
  where = sprintf('%s %s [%g, %g)', path, stream, t0, t1);
  text = {'-', '-'};
  if ~isempty(t0), text{1} = sprintf('%.9f', t0); end
  if ~isempty(t1), text{2} = sprintf('%.9f', t1); end
  [status, out] = system(command_line(python, {fullfile(here, 'python_reading.py'), path, stream, text{:}}));
  assert(status == 0, '%s: python failed: %s', where, out);
  py = jsondecode(out);
  rec = zeva.open(path, 'sweeps', true);
  assert(isequal(round(rec.sweeps * 1e9), reshape(py.sweeps_ns, [], 2)), '%s: sweeps', where);
  if isfield(py, 'frames')
    x = zeva.read(path, stream, t0, t1);
    assert(~isempty(x) && isequal(double(x), reshape(py.frames, size(x))), '%s: frames', where);
    continue;
  end
  ev = zeva.events(path, stream, t0, t1);
  p = py.events;
  assert(numel(ev.time) > 0 && numel(ev.time) == numel(p.time_ns), '%s: %d records', where, numel(ev.time));
  compared = 0;
  for n = 1:rows(names)
    if ~isfield(p, names{n, 1}), continue; end
    assert(isfield(ev, names{n, 2}), '%s: no field %s', where, names{n, 2});
    expected = p.(names{n, 1});
    if iscell(expected), expected = cell2mat(cellfun(@(v) nan_for_empty(v)', expected, 'UniformOutput', false)); end
    value = double(ev.(names{n, 2}));
    assert(isequal(size(value), size(expected)) && all(abs(value(:) - expected(:)) <= 4 * eps(expected(:)) | ...
           (isnan(value(:)) & isnan(expected(:)))), '%s: %s', where, names{n, 2});
    compared = compared + 1;
  end
  assert(compared >= 3, '%s: %d fields compared', where, compared);
  if isfield(p, 'channel')
    assert(isequal(ev.channel, p.channel + 1), '%s: channel', where);
  end
  for w = {'waveform', 'samples'}
    if isfield(p, w{1}) && iscell(p.(w{1}))
      for r = 1:numel(p.(w{1}))
        assert(isequal(double(ev.waveform(r, 1:ev.samples(r))), p.(w{1}){r}(:)'), '%s: waveform %d', where, r);
      end
    end
  end
end
end

function v = nan_for_empty(v)
if isempty(v), v = NaN; end
if iscell(v), v = cellfun(@nan_for_empty, v); end
end
