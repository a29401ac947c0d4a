
N = 2
%.c: %.y
	@echo yacc

	@echo c2
%.c: %.y
lib$(N).pc:
	@echo pc
%.c: %.l
	@echo lex

	@echo c1

a: lib$(N).pc
