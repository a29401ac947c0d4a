public class Q {
    void a() {
        class Local {}
    }
    Q() {
    }
    void b() {
        int x = 1;
        class L2 { }
        final class L3 {}
        new L2();
    }
    Q(int y) {
    }
    void c() {
        if (true) { class L4 {} }
        Runnable r = () -> { class L5 {} };
        for (;;) {
            interface I {}
            enum E { A }
            record R(int v) {}
        }
    }
    Q(long z) {
    }
    int d() { return 0; }
}
