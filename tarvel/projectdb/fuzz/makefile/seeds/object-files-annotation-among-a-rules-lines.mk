A = x
q: $($N) $($(N))
# %ObjectFilesLinking
	@echo $^
x:
	@:
