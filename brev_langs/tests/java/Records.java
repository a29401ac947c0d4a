package demo;

public class P {
    record Version<T>(Object a, T b) implements Comparable<Version<T>> {
        Version {
            if (a == null) throw new IllegalArgumentException();
        }
        int f() {
            return 1;
        }
        public int compareTo(Version<T> o) { return 0; }
    }
    public record Point(int x, int y) {
        public Point {
            assert x >= 0;
        }
        static Point origin() { return new Point(0, 0); }
    }
    void g() {
        class Local {}
        Local l = new Local();
    }
    P() {
    }
    P(int x) {
        this();
    }
    int h() { return 2; }
    Object record(int record) { return record; }
}
