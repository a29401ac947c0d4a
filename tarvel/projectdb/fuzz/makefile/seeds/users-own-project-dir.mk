PROJECT_DIR := /opt/projx
all:
	@echo $(PROJECT_DIR)
