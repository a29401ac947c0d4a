class A:
    def m(self):
        call(1,
  2)
        return 3
    def n(self):
        pass
