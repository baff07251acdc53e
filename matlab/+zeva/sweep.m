function [x, t] = sweep(varargin)
%ZEVA.SWEEP  The samples of one sweep of a raw-data stream, frames x channels.
%   X = zeva.sweep(PATH, STREAM, I) reads sweep I (from 1; rec.sweeps(I, :) are its start
%   and end) of the stream STREAM (index from 1, buffer id or name) of the recording PATH,
%   as zeva.read reads the range of the sweep: int16 A/D values, one row per frame and one
%   column per channel. A continuous recording is one sweep.
%
%   Options: 'channels' and 'physical' as for zeva.read; 'index_dir', DIR keeps the sweep
%   index of the recording in the folder DIR, so that a later session does not walk the
%   file to find the sweeps (within a session the recording stays open with its sweeps).
%
%   [X, T] = zeva.sweep(...) also gives the time of each frame in seconds from the start.
%
%   Errors: zeva:io, zeva:format, zeva:usage (no such sweep, stream or channel).
%
%   See also zeva.open, zeva.read.
if nargout > 1
  [x, t] = zeva.gateway('sweep', varargin{:});
else
  x = zeva.gateway('sweep', varargin{:});
end
end
