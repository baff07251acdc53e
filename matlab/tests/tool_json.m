function doc = tool_json(varargin)
% The JSON document that the zeva tool (ZEVA_TOOL) prints for the arguments.
program = getenv('ZEVA_TOOL');
assert(~isempty(program), 'ZEVA_TOOL names no zeva program (run the tests through CTest)');
[status, out] = system(command_line(program, varargin));
assert(status == 0, 'zeva %s failed (%d): %s', strjoin(varargin, ' '), status, out);
doc = jsondecode(out);
end
