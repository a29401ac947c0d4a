# A plain GNU makefile: nothing here was written by the project system.
prefix_dir ?= /usr/local
TOOL_CC ?= cc
TOOL_CC ?= never
override CFLAGS += -O2
export LDFLAGS = -L/opt/lib
unexport HOME_DIR
VERSION != echo never-run
SIMPLE ::= $(prefix_dir)/bin
NAME = demo # trailing comment
HASH = a\#b

define RECIPE :=
echo one
ifdef NOT_A_CONDITIONAL_HERE
endef

ifeq ($(TOOL_CC),gcc)
COMPILER = gnu
else ifeq ($(TOOL_CC),cc)
COMPILER = system
else
COMPILER = other
endif

$(info reading)

SRCS = a.c b.c
OBJS = $(SRCS:.c=.o)

all: $(OBJS) ;@echo linked

%.o: %.c
	$(TOOL_CC) -c $< -o $@

$(OBJS): %.o: %.c common.h

debug.o: CFLAGS += -g

install: all
	mkdir -p $(SIMPLE)

	cp demo $(SIMPLE)
ifdef LDFLAGS
	echo $(LDFLAGS)
endif

clean:
	rm -f *.o # remove objects

.PHONY: all install clean

sinclude missing.d

# DO NOT DELETE

a.o: a.h
