prog: parse.o main.o
	$(CC) -o $@ $^
parse.c: parse.y
	bison -o $@ $<
