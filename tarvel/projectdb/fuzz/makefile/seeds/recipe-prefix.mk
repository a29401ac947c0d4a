.RECIPEPREFIX = >
all:
>@echo hi
