import os, sys
from x import y as z
# a comment line
x = 10 + -3 * y
if x is not None and not x in [1, 2]:
    print("yes", 'no')
    lambda_ = lambda a: a or 1
	del x  # tab indent
value = 3.14e5
self.y = $`?
