namespace eval ::tk::x {
    proc inner {a} {
        return $a
    }
}
if {[info exists x]} {
    proc cond {} {# nothing}
}
proc top {} {
    proc nested {} {}
}
bind Entry <Alt-Key> {# nothing}
bind Entry <Tab> {# a {brace} \} inside}
proc after {w} {
    # a comment with an open { brace
    }
    return $w
}
proc ttk::treeview::resize.press {w x} { return $x }
proc IsOK? {w} {}
