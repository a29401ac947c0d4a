ifdef X
	endif
all:
	@echo a
