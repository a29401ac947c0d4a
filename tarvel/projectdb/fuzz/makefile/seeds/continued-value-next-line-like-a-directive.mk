PROGS = a \
ifdef X
all:
	@echo $(PROGS)
