ifeq ($(TOOL_CC),gcc)
endif
install: all
ifdef LDFLAGS
	echo $(LDFLAGS)
endif
# DO NOT DELETE
	rm -f *.o # remove objects
