N = A
A = x
q: $($N) $($(N))
	@echo $^
x:
	@:
