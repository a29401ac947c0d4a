all: a.o
	@echo $^
\
# DO NOT DELETE

a.o: a.h
	@echo a
