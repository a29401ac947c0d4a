%.c: %.l
	flex -o$@ $<
scan.o: parse.h
parse.o: scan.h
prog: parse.o scan.o
	$(CC) -o $@ $^
parse.c parse.h: parse.y
	bison -d -o parse.c $<
