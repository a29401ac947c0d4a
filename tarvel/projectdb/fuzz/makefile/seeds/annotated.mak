# Annotated project makefile: every annotation keyword of the stable
# makefile, folder blocks, target information lines, conditionals, an
# include, suffix rules, VPATH and vpath lines.
# %IdeImportedFrom:	/old/place/demo.mak
# %IdeVersion:	1.0
# %IdeVersion:	second version line
#
# %IdeAuthor:	Jane Roe
#
# %IdeCreationTime:	Mon Jan  5 10:00:00 2026
#
# %IdeComment:	First comment line
# %IdeComment:	Second comment line
#
# %IdeDesc:	A small demo project
#
# %FirstUniqueId:	0x400020
# %IdeBaseDepth:	2
#%UniqueId:	0x400099
# %NoSuchKeyword:	ignored

CC = gcc

ifeq ($(CC), gcc)
OPT = -O2
else
OPT = -O0
endif

ifdef UNDEFINED_NAME_FOR_FIXTURE
SKIPPED = 1
ifeq (a, a)
ALSO_SKIPPED = 1
else
STILL_SKIPPED = 1
endif
else
ifeq ( a b , ab )
SPACES = equal
endif
endif

ifneq "$(CC)" "cc"
QUOTED = yes
endif

define LONG_TEXT
line one
line two
endef

# %ShowInProject
# %TreeIndex:	1
# %UniqueId:	0x400001
# %UserDoInsert:	 alice
SRCS = main.c\
	util.c
# %UserDoDeleteDep:	bob util.c

# %ShowInProject
# %UniqueId:	0x400002
OBJS = main.o util.o

CFLAGS := $(OPT) -g
CFLAGS += -Wall
export CFLAGS

INCLUDED_NAME = annotated_part
include $(INCLUDED_NAME).inc
-include does_not_exist.inc

VPATH = src:include
vpath %.x old
vpath
vpath %.c src
vpath %.h include other
vpath %.h

.c.o:
	$(CC) $(CFLAGS) -c $<

# %TreeIndex:	2
# %UniqueId:	0x400003
# %ComplexTarget
# %SrcDir:	src
# %IncDir:	include
# %ObjsDir:	obj
# %Conversion:	.c.o	$(CC) -c $< -o $@
# %TargetType:	EXE
# %IDEFlags:	0x5
app : $(OBJS)
	$(CC) -o $@ $(OBJS)
# a comment between two commands
	@echo built
# %UserDoDeleteDep:	carol util.o

# %UniqueId:	0x400004
# %ImportStable:	/opt/lib/libx.a
# %ImportWorking:	/work/lib/libx.a
libx.a :

# %UniqueId:	0x400005
# %UserDoDelete:	 dave
clean ::
	rm -f *.o

all: app ; echo done

# %TargetInfo main.c	SourceOrHeader,	UseWorkingFile	UniqueId=0x400006	TargetType=C	IDEFlags=0x3
# %TargetInfo include/util.h	SourceOrHeader	IncludeFile	BypassRCS	UserDoInsert=erin
# %BypassRCS	old.c	T
# %ProjectSpecific	old2.c	true

# %UniqueId:	0x400010
# %TreeIndex:	3
# %IDEFlags:	0x1
# %Folder
# "Sources \"main\"" : 0x400000
#	0x400001
#	0x400003
#

# %UniqueId:	0x400011
# %IncludesFolder
# %Folder
# "Headers" :
#

# %UniqueId:	0x400012
# %ExternalDirectories
# %Folder
# "Outside" :
#	/usr/include
#

# %ObjectFilesLinking

# %TargetType:	OBJ
# %ParentTarget:	0x400003
# %SourceTarget:	0x400006
# %IDEFlags:	0x7
main.o : main.c
	$(CC) -c main.c

# DO NOT DELETE

main.o : include/util.h
