include ab
