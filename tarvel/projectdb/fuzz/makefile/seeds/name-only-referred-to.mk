q: $($(N)) x
	@echo [$(origin N)]
x:
	@:
