var s = "a \"quoted\" string";
var t = 'one line
after = 1;
var u = "continued \
on the next line";
var r = (/open
x = 10 / 2;
with (obj) {
    do {
        n--;
    } while (n > 0);
}
function noBody(a);
next();
function $odd() { }
