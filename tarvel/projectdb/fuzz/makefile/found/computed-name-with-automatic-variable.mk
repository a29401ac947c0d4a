CFLAGS_ = x
all: $(CFLAGS_$@)
foo: $($@_DEPS)
X = $($@)
Y = $(X)
all: $(X) $(Y)
Z = $($N)
$($<)
q: $(Z)
