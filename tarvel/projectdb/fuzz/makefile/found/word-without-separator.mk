inclu# %Sr|cDir:	de $($$
.ONESHELL:ifeq 
