# A sample \
  continued comment
package require Tk
proc greet {name {greeting "Hello"}} {
    if {$name eq ""} {
        return [format "%s, world" $greeting]
    }
    set msg "$greeting,
$name"
    foreach {k v} $args { puts "$k=$v" }
    return $msg
}
namespace eval ns {
    proc inner {} { return 1 }
}
button .b -text "Go" \
    -command {greet you}
for {set i 0} {$i < 3} {incr i} {puts $i}; pack .b
