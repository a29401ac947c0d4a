OBJS = a.o \ 
all: $(OBJS)
	@echo $^
a.o:
	@:
