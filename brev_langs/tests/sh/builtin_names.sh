# A function may take the name of a built-in command.
help () {
    echo "help"
}

usage () {
    echo "usage"
}

test() { return 0; }

help
