class Outer {
    void run() {
        Runnable r = new Runnable() {
            public void run() {
                go();
            }
        };
        Object o = new Object();
        do {
            count--;
        } while (count > 0);
        if (a) {
            b();
        } else if (c) {
            d();
        } else {
            e();
        }
        if (a) b(); else c();
        next();
    }

    int
    split
    (int a) {
        return 12L + 0x1F;
    }
}
interface Named {
    String name();
}
