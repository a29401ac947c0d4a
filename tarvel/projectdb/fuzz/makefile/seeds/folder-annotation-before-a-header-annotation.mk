all:
# %Folder
	@echo a
# %IdeDesc:	demo
	@echo d
