else = 1
ifdef = 2
endif = 3
export = 4
include = 5
override = 6
define := 7
all:
	@echo $(else) $(ifdef) $(endif) $(export) $(include) $(override) $(define)
