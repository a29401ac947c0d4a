# %Folder
$(error %.o: %.c
