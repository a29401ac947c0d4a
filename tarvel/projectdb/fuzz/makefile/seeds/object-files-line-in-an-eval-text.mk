ifeq ($(CC),gcc)
endif
define RULE
$(1): $(1).c
# %ObjectFilesLinking
endef
$(foreach p,one two,$(eval $(call RULE,$(p))))
