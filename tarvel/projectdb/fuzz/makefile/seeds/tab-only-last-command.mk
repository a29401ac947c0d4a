all:
	echo a
	
