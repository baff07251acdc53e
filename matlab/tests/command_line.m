function cmd = command_line(program, args)
% A shell command running PROGRAM with the texts ARGS, each quoted.
cmd = ['"' program '"'];
for k = 1:numel(args)
  cmd = [cmd ' ''' strrep(args{k}, '''', '''\''''') ''''];
end
end
