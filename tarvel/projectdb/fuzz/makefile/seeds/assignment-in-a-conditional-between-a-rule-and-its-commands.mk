all:
	@echo all
install: all
ifeq ($(OS),Windows_NT)
EXE = .exe
endif
	@echo install$(EXE)
