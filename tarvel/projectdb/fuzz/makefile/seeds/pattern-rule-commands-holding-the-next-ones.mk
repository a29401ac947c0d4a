N = 2
%.c: %.y
	@echo yacc

	@echo c1
	@echo lex
%.c: %.l
	@echo lex
lib$(N).pc:

	@echo c2
N = 3
a: lib$(N).pc
