s = """first
    def not_a_def():
  still string""" + 'x'
t = 'open \
continued' + "esc \" quote"
u = "never closed
v = '''one ' two '' three
'''
w = "back\\slash" # comment
def f():
    '''doc
string'''
    return r"\n"
