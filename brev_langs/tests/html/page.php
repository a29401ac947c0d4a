<!DOCTYPE html -- a comment -- >
<html>
<body class="main" id=top onload="<?php echo $x; ?>">
<p>Text &amp; more &#169; &#xA9;</p>
<!--#include virtual="x.html" -->
<?php
// comment ?> not the end
function add($a, $b)
{
    if ($a > $b)
        return $a;
    else
        return $b;
    $s = "string ?> here";
    $t = <<<EOT
body $a
EOT;
    /* block
       comment */
}
class Box {
    var $w;
    old_function size() {
        return $this->w;
    }
}
if ($x):
    echo 1;
endif;
?>
<script language="JavaScript">
// js comment
var s = "str"; if (a < b) { f(1); }
</script>
<<<<<<< HEAD
</body>
