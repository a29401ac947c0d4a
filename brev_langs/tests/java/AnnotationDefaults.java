package demo;

public @interface Feature {
    int number() default 0;
    String title();
    String[] tags() default {};
    Class<?> kind() default Object.class;
    int level();
    @interface JEP {
        int number() default 0;
        String title();
    }
}
