prog: main.o
	$(CC) -o $@ $^
%.o: %.c
