%.c: %.y\
	yacc $<
%.c: %.y
b: c
%.c: %.l
	lex $<
c:
