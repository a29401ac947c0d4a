// An instantiation is no record; an anonymous class (a body after the
// arguments) is.  A type variable or a word once reserved ("cast") before
// the name of a method: the method keeps its name.
public class Holder<T> {
    private StringBuilder text = new StringBuilder(16);

    public T cast(Object obj) {
        return (T) obj;
    }

    public T get() {
        Object o = new Object();
        Runnable r = new Runnable() {
            public void run() {
            }
        };
        return null;
    }

    int remain(int[] all) {
        return all.length - new Integer(1);
    }
}
