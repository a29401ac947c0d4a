#
#	File is generated automatically! Don't edit it!
#
# %IdeVersion:	1.0
# %IdeVersion:	2.0
#
# %IdeAuthor:	
#
# %IdeCreationTime:	
#
# %IdeComment:	first
# %IdeComment:	second
#
# %IdeDesc:	
#
# %FirstUniqueId:	0x400002
PROJECT_DIR = .

IDE_WORKING_DIR = $(PROJECT_DIR)

define CFLAGS
-g
-O2
endef

CONT = a\
	b

TAIL = x

# %ShowInProject
# %TreeIndex:	0x2
# %UniqueId:	0x400005
SRCS = a.c\
	b.c

# %UniqueId:	0x400007
# %TreeIndex:	0x1
app :	$(SRCS)
	cc -o app $(SRCS)

# %ComplexTarget
# %SrcDir:	
# %IncDir:	
# %ObjsDir:	
lib.a :

# %ObjectFilesLinking
# DO NOT DELETE

# %TargetInfo a.c	SourceOrHeader,	UseWorkingFile,	UniqueId=0x400009


# %UniqueId:	0x40000b
# %TreeIndex:	0x1
# %IDEFlags:	0
# %Folder
# "Docs \"x\"" : 
#	0x400009
#
