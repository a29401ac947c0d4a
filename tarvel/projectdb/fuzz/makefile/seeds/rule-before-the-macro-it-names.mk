N = 3
a: lib$(N).pc
	@echo a
%.c: %.y

	@echo yacc

	@echo c1
%.c: %.l
	@echo lex

	@echo c2
lib$(N).pc:
N = 2
