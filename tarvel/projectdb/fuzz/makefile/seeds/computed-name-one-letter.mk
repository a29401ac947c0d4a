N = A
A = x
Z = $($N)
q: $(Z)
	@echo $^
x:
	@:
