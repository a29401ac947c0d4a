include ab
