b:
 b
