# Layout flags and a folder block with an unquoted name; CR-LF line
# ends; the last line has no newline.
# %UseWorkingStableLayout
# %RemoveIncludesFolder
CRLF = yes
# %UniqueId:	0x400001
# %IncludesFolder
# %Folder
# Plain name :
#

.y.c:

last: first