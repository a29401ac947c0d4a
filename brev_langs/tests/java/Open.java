class Open {
    String s = "unterminated
    int after = 1;
    /* open comment
    class Hidden {
    */
    @Override
    public int hash() { return #; }
}
