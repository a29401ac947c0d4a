%.c: %.y
	@echo c1
%.c: %.y
%.c: %.l
