# An escaped brace right after a command word opens no level: the procedure
# ends at its own closing brace and the next one is listed.
proc getpackages {text} {
    set names [regexp -all -inline {\$\{\S*\}} $text]
    return $names
}
proc afterIt {} {
    puts done
}
