CC := gcc
OBJS ::= a.o \
	b.o
FLAGS += -O2

all: prog

prog: $(OBJS)
	$(CC) -o $@ \
	  $(OBJS)

SRCS = a.c \
  dir/b.c: \
  c.c

clean:
	rm -f prog
X ?= 1
target: Y := 2
	@echo $(Y)
