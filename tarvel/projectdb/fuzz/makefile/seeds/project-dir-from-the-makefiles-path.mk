PROJECT_DIR := $(dir $(abspath $(lastword $(MAKEFILE_LIST))))
all:
	@echo $(PROJECT_DIR)
