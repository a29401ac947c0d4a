all: x.c

%.c %.h: %.y
	yacc -d $<

%.c %.h: %.y
	bison -d -o $*.c $<
