define R
$(1):
	@echo $(1)\
endef
all:
	@:
