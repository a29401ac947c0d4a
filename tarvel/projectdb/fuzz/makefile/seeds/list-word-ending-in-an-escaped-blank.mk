OBJS = a.o \  b.o
all: $(OBJS)
	@echo $^
a.o b.o:
	@:
