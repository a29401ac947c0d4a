install: all
ifdef WINDOWS
$(info windows)
endif
	@echo install
all:
	@:
