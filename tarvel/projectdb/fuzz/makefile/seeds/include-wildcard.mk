include conf/*.mk
all: ;@:
