function merge(varargin)
%ZEVA.MERGE  Merge the data files of one experiment into one data file.
%   zeva.merge(OUTPUT, {IN1, IN2, ...}) writes the recordings IN1, IN2, ... (recorded with
%   the same settings; the order does not matter, they are joined by start time) into the
%   new data file OUTPUT, with an index. OUTPUT appears only when the merge is complete:
%   it is written under a temporary name beside it and renamed.
%
%   Errors: zeva:format with the library's reason when the files cannot be merged, zeva:io
%   when a file cannot be read or the output cannot be written, zeva:usage when the output
%   is one of the inputs or an input is given twice. A merge that fails leaves OUTPUT as it
%   was.
%
%   See also zeva.open.
zeva.gateway('merge', varargin{:});
end
