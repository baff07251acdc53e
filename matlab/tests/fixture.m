function fixture(varargin)
% Runs the test fixture program (ZEVA_FIXTURE) with the arguments; fails when it fails.
program = getenv('ZEVA_FIXTURE');
assert(~isempty(program), 'ZEVA_FIXTURE names no fixture program (run the tests through CTest)');
[status, out] = system(command_line(program, varargin));
assert(status == 0, 'zeva_matfixture %s failed (%d): %s', strjoin(varargin, ' '), status, out);
end
