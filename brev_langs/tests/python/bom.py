def f():
    pass


class C:
    def m(self):
        pass
