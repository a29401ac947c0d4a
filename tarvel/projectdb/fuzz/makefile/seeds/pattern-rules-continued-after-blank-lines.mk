%.c: %.y
	@echo yacc

	@echo c1
a: lib$(N).pc
%.c: %.l
	@echo lex

	@echo c2
N = 2
