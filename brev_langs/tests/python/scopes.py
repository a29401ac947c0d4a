def first(a):
    return a
class Shape(Base, Other):
    """Doc."""
    def area(self):
        if self.w:
            return 1
# comment at column 0 inside the class
        return 0

    def name(self): return "s"
    x = 1
def one(): pass
y = 2
def
nested = 1
class Outer:
    class Inner:
        def deep(self):
            pass
    def after(self):
        pass
