# %Folder
# \Plain name :
