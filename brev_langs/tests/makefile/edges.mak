all: prog docs
# build the program
CC := gcc
CFLAGS += -O2
OBJS = main.o util.o # not a comment
LIBS ?= -lm

prog: $(OBJS)
	$(CC) -o $@ $(OBJS) $(LIBS) 2>errors.log
	-ECHO "linked $@" > /dev/null
	if test -f prog; then echo ok; fi
	echoes "unterminated

.PHONY: all clean
  spaced target : prog
	@Echo 'quoted \
	continued'
docs: README \
	  guide.txt
	cp README guide.txt $(DOCDIR)/ 3>x
clean:
	rm -f prog *.o
# do not delete

main.o: main.c util.h
