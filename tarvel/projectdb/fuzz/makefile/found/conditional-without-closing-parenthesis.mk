ifeq ($(A),
all:
	@:
endif
