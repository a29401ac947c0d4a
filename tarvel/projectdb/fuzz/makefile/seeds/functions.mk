SRCS = a.c b.c sub/c.c
OBJS := $(SRCS:.c=.o) $(patsubst %.c,%.d,$(SRCS))
N = foo
V_$(N) = x
ifeq ($(CC),gcc)
CFLAGS += -O2
else ifdef DEBUG
CFLAGS = -g
endif
define RULE
$(1): $(1).c
	cc -o $$@ $$<
endef
$(foreach p,one two,$(eval $(call RULE,$(p))))
vpath %.c src:lib
VPATH = src
W = $(words $(SRCS)) $(dir $(SRCS)) $(notdir $(SRCS)) $(filter %.c,$(SRCS)) $(sort b a) $(strip  a  b )
-include missing.d
all: $(OBJS) ; @echo $@
%.o: %.c
	$(CC) -c $< -o $@
.PHONY: all
export CFLAGS
