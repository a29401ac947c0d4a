<html>
<?php
function larger($a, $b)
{
    return $a > $b;
}

function after($x)
{
    if ($x > 0) { return 1; }
    return 0;
}
?>
<script language="php">
function inScript($a) { return $a > 1; }
</script>
<p>done</p>
