SRC = x.c
%.c:
	@echo a

	@echo b
%.c:
	@echo c

	@echo d
all: $(SRC)
