LIB_A = lib/libhash.a
LIB_OBJS = lib/hash.o
HASH_DEPS = lib/hash.h $(LIB_A)

all: prog

prog: main.o $(LIB_A)
	$(CC) -o $@ main.o $(LIB_A)

lib/hash.o: lib/hash.c $(HASH_DEPS)
	$(CC) -c -o $@ lib/hash.c

$(LIB_A): $(LIB_OBJS)
	$(AR) rcs $@ $(LIB_OBJS)
