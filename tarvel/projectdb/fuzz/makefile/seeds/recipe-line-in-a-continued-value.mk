export LDFLAGS = -L/opt/lib
ifeq ($(TOOL_CC),gcc)
endif
PROGS = \
ifdef LDFLAGS
	echo $(LDFLAGS)
endif
