all: a.o
	@echo $^

# DO NOT DELETE THIS LINE -- make depend depends on it.

a.o: a.h
