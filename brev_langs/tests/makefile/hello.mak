CC = gcc
CFLAGS = -g -O2

all: hello

hello: hello.o
	$(CC) $(CFLAGS) -o $@ hello.o

hello.o: hello.c hello.h
	$(CC) $(CFLAGS) -c hello.c

clean:
	rm -f hello hello.o
