prog: main.o
	$(CC) -o $@ $^
main.o: main.h
