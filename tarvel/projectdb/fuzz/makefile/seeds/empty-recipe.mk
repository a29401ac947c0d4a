all: foo.o bar.o
foo.o:
	
bar.o: ;
