all:
# %Folder
b:
