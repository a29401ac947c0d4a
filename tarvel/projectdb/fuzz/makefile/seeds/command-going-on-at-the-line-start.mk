all:
	@printf "%s|" a\
b
