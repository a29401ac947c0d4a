// Helpers of the page
var count = 0;

function add(a, b) {
    if (a > b)
        return a - b;
    else if (a < b) {
        count++;
    } else
        count = 0
    for (var i = 0; i < b; i++) {
        total += i;
    }
    return a + b;
}

function clean(s) {
    var t = s.replace(/[a-z]+\/x/g, "");
    switch (t.length) {
    case 0:
        return 'empty';
    default:
        break;
    }
    /* a block
       comment */
    while (x)
        x = next(x)
    done()
    return t;
}

var g = function (x) {
    return x * 2;
};
