// A member declared "= default;" is no "default:" label: the members after
// it stay in the class.
class Base {
public:
    Base() = default;
    Base(const Base&) = default;
    Base &operator=(const Base&) = delete;
    virtual ~Base() {}
    int member() { return 1; }
    virtual int pure() = 0;
};

int after(int v)
{
    switch (v) {
    default:
        return 0;
    }
}
