all: a
%: %.c
	cc -o $@ $<
% : %,v
	co $<
