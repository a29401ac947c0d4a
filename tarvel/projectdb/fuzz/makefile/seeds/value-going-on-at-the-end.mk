all:
	@echo $(X)
X += a \
