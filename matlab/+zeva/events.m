function ev = events(varargin)
%ZEVA.EVENTS  The records of a trigger, spike, average or analyzer stream.
%   EV = zeva.events(PATH, STREAM) reads every record of the stream STREAM (its index from
%   1 as in rec.streams, its buffer id such as 'spks0001', or its name) and returns a struct
%   of column vectors, one row per record:
%
%     kind, stream   the stream's kind and buffer id
%     time           seconds from the recording start (double)
%     time_ns        nanoseconds from the recording start (int64, exact)
%
%   and by kind:
%     trigger    ad_value, manual_count, trial, stimulus
%     spikes     channel (slot, from 1, as in rec.streams(s).channels), hwid, unit_id,
%                pre_event_us, samples (samples per record), waveform
%     average    channel, hwid, time_windows, samples, waveform
%     spkparam   channel, hwid, unit_id, isi, rate, timestamp
%     bstparam   channel, hwid, unit_id, burst_time (seconds from the start), marker,
%                spike_frequency, spike_number
%     params     one records x channels single matrix per parameter the analyzer computed:
%                min, max, tmin, tmax, height, width, amplitude, area, number, rate, slope
%                (NaN where a record has no value)
%
%   WAVEFORM holds the A/D values of each record in a row (int16), zero-padded to the longest
%   record; SAMPLES says how many are the record's. When one record is far longer than the
%   others, WAVEFORM is a column cell of one int16 row per record instead.
%
%   EV = zeva.events(PATH, STREAM, T0, T1) reads the records with T0 <= time < T1 (seconds
%   from the recording start; [] or Inf for no bound). zeva.events(..., 'waveforms', false)
%   leaves the samples out.
%
%   Errors: zeva:io, zeva:format, zeva:usage (no such stream, or a stream without records).
%
%   See also zeva.open, zeva.read.
ev = zeva.gateway('events', varargin{:});
end
