all: b$$$$(X).o
b$$$$(X).o: b$$$$(X).c\
