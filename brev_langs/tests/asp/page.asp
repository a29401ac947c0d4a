<!-- a page
 comment -->
<html><body bgcolor="<% =color %>">
<%
Option   Explicit
Dim x ' comment %> still comment
If x = 1 Then
  Response.Write "one"
End  If
REM another comment
%>
<script language="JScript">
var s = 'open
/* block
 */ if (x) { y(); }
</script>
<script>not script</script>
&amp; &#169;
</body></html>
