// Holds the test programs' shared precompiled headers; it runs no test.
int main() { return 0; }
