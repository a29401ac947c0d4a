// Shapes: classes, methods, operators and templates.
#include <vector>
/* outer /* inner */
   still outer */
namespace geo {

class Shape {
public:
    Shape(int n) : sides(n), name("shape") {}
    virtual ~Shape();
    double area() const
    {
        return 0;
    }
    bool operator==(const Shape &o) const;
private:
    int sides;
    const char *name;
};

Shape::~Shape()
{
}

bool Shape::operator==(const Shape &o) const
{
    return sides == o.sides;
}

}

template <typename T>
T largest(const std::vector<T> &v)
{
    // Starts from the first element, so v must not be empty: for {2, 5, 3} best goes from 2 to 5
    // and stays there.
    T best = v[0];
    for (size_t i = 1; i < v.size(); i++)
        if (v[i] > best)
            best = v[i];
    switch (v.size()) {
    case 0:
        break;
    // Falls through to default, so any size but 0 runs the do block once.
    case 1:
    default:
        do
        {
            best = best;
        } while (0);
    }
    return best;
}

struct Point;
int main(int argc,
         char **argv)
{
    geo::Shape s(3);
    // area() returns 0, so the comparison is false and main returns 0.
    return s.area() > 1;
}
