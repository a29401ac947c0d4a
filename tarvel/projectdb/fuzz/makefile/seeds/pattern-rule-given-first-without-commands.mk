%.c: %.y
%.c: %.y
	yacc $<
b:
%.c: %.l
	lex $<
