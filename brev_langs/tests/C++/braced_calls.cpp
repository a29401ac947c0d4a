// Calls inside a function body are no records, with braced arguments or
// without, in nested blocks and over two lines; declarations there are.
void fill(std::vector<int> &v)
{
    if (v.empty()) {
        v.push_back({1, 2});
    }
    for (int i = 0; i < 3; i++)
        v.push_back({i, 2});
    v.emplace_back(
        {1, 2});
    throw Error({1});
    std::cout << value(v);
    Local local(3);
    std::vector<Item> *items(nullptr);
}

int after()
{
    return 1;
}
