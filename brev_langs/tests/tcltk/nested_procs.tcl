# A procedure defined in the body of another is a procedure of its own.
proc outer {a} {
    proc inner {b} {
        return $b
    }
    return $a
}
proc last {} {
    return 1
}
