all: clean
clean:

	
foo:
	@echo foo
