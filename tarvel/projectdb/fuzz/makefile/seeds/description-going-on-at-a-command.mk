all:
	@echo a
# %IdeDesc:	demo\
	@echo c
	@echo d
