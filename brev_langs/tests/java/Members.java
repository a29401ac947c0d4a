package demo;

import java.util.List;

class Members<T> {
    Members() {
    }

    String p() {
        return "p";
    }

    List<T> items() {
        return null;
    }

    @Override
    public String toString() {
        return p();
    }

    @java.io.Serial
    private Object readResolve() {
        return this;
    }

    public final void addFirst(T v) { throw new UnsupportedOperationException(); }
    public final void addLast(T v) { throw new UnsupportedOperationException(); }

    interface Shape {
        double area();

        default String describe() {
            return "shape";
        }
    }

    enum Color {
        RED("r"),
        GREEN("g") {
            String code() { return "G"; }
        };

        private final String code;

        Color(String code) {
            this.code = code;
        }

        String code() {
            switch (this) {
            default:
                return code;
            }
        }
    }

    enum Plain { A, B }

    int last() {
        return 0;
    }
}
