/* Sums the v fields of a linked list; a null head gives 0. */
struct list { struct list *next; int v; };

int sum(struct list *l)
{
    int s = 0;
    while (l)
    {
        s += l->v;
        l = l->next;
    }
    return s;
}
