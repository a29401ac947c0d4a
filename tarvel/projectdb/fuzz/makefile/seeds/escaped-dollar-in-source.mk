SRCS = $(wildcard *.c)
OBJS = $(SRCS:.c=.o)
all: $(OBJS)
b$$$$(X).o: b$$$$(X).c
