q: $(Z)
endef
	@:
