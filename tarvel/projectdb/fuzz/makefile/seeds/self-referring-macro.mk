TAR ?= $(TAR)
all: ;@:
