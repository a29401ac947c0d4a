package demo.shapes;

import java.util.List;

/* A block comment
   over two lines */
public class Shapes {
    private int count = 0;
    // a line comment
    public void add(int x) {
        if (x > 0)
            count += x;
        else
            count = 0;
        for (int i = 0; i < x; i++) {
            count++;
        }
    }

    public static int area(int w,
                           int h) {
        return w * h;
    }

    String label() {
        char c = '\n';
        String s = "a \"quoted\" text";
        switch (count) {
        case 1:
            return "one";
        default:
            break;
        }
        return s + c;
    }
}
