install: all
ifdef WINDOWS
export PATH
else
endif
	@echo install
all:
	@:
