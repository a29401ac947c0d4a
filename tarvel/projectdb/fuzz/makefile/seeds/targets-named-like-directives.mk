all: export include vpath else override
export:
	@echo e
include:
	@echo i
vpath:
	@echo v
else:
	@echo l
override:
	@echo o
