% A recording from MATLAB or Octave: header, streams, samples, events and sweeps.
rec = zeva.open('continuous.zev');
fprintf('%s  %g Hz  %g s  %d streams\n', rec.start_text, rec.sample_rate, rec.duration, numel(rec.streams));
for s = rec.streams
  fprintf('  %d %s %-8s %2d channels: %s ...\n', s.index, s.buffer_id, s.kind, s.channel_count, ...
          strjoin(s.channels(1:min(2, end)), ' '));
end

% Half a second of two electrodes by name, in volts: frames x channels, and the frame times.
[x, t] = zeva.read('continuous.zev', 'elec0001', 1.0, 1.5, 'channels', {'12', '13'}, 'physical', true);
fprintf('%d x %d %s (%s) from %.5f s to %.5f s; first frame %.1f %.1f uV\n', size(x, 1), size(x, 2), ...
        class(x), rec.streams(1).unit, t(1), t(end), x(1, :) * 1e6);

% Spikes: one row per spike, times in seconds from the start, channel slots from 1.
ev = zeva.events('continuous.zev', 'spks0001', 0, 1);
names = rec.streams(4).channels;
fprintf('%d spikes in the first second; the first on %s at %.5f s, %d samples\n', numel(ev.time), ...
        names{ev.channel(1)}, ev.time(1), ev.samples(1));

% Sweeps of a triggered recording, and the samples of the second one.
tr = zeva.open('triggered.zev', 'sweeps', true);
disp(tr.sweeps);
y = zeva.sweep('triggered.zev', 'elec0001', 2);
fprintf('sweep 2: %d frames x %d channels, %s\n', size(y, 1), size(y, 2), class(y));

% Errors carry identifiers.
try
  zeva.open('missing.zev');
catch err
  fprintf('%s: %s\n', err.identifier, err.message);
end
