&:
all:
	@echo a
