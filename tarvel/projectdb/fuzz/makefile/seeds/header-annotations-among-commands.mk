all:
	@echo a
# %IdeComment:	hello
	@echo b
# %IdeDesc:	demo
	@echo c
