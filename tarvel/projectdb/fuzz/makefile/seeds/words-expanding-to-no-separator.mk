V_$(N) #= x
ifeq ($(CC),gcc)
endif
$(1): $(1).c
