import os


class Ünicode:
    """A class whose name is not ASCII."""

    def café(self, x):
        return x

    # a comment at the end of the class body


def message(a,
            b=1,
            *rest,
            **named
) -> str:
    text = """first line
%s
""" % (a,
       b)
    if a:
        return text \
            + "more"
    return text
    # trailing comment

# comment before the next def
@decorated
async def fetch(url):
    data = [x
for x in url]
    return data


class _GeneratorContextManager(Base,
        Other):
    def __enter__(self):
        try:
            return next(self.gen)
        except StopIteration:
            raise RuntimeError("generator didn't yield") from None

    def __exit__(self, typ, value, traceback):
        def inner():
            pass
        return inner


def one(): return 1
"""a module string at the outer level"""
value = {
  'key': '''nested
  def fake(): pass
''',
}
