	all: x
x:
	@:
