#!/usr/bin/env python3
"""Draws the built-in node icons (tarvel/shell/typeicons.h) and the file
type icons of the installation root (config/icons/*.xpm, config/icons/mini/)
as XPM images. Run from the repository root after changing a drawing."""
import os

FONT = {  # 3x5 glyphs, rows top to bottom
    'C': ["###", "#..", "#..", "#..", "###"], 'H': ["#.#", "#.#", "###", "#.#", "#.#"],
    'F': ["###", "#..", "##.", "#..", "#.."], 'O': ["###", "#.#", "#.#", "#.#", "###"],
    'A': ["###", "#.#", "###", "#.#", "#.#"], 'E': ["###", "#..", "##.", "#..", "###"],
    'X': ["#.#", "#.#", ".#.", "#.#", "#.#"], 'L': ["#..", "#..", "#..", "#..", "###"],
    'Y': ["#.#", "#.#", ".#.", ".#.", ".#."], 'M': ["#.#", "###", "###", "#.#", "#.#"],
    'K': ["#.#", "##.", "#..", "##.", "#.#"], '+': ["...", ".#.", "###", ".#.", "..."],
    '$': [".##", "##.", ".#.", ".##", "##."], 'S': ["###", "#..", "###", "..#", "###"],
}

COLORS = {'.': 'None', 'k': '#000000', 'g': '#d8d8d8', 'w': '#ffffff', 'd': '#909090',
          'f': '#f0d060', 'F': '#c8a030', 'b': '#3060c0'}


class Img:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [['.'] * w for _ in range(h)]
        self.colors = dict(COLORS)

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c); self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c); self.set(x1, y, c)

    def text(self, s, x, y, scale, c):
        for ch in s:
            g = FONT[ch]
            for r, row in enumerate(g):
                for k, bit in enumerate(row):
                    if bit == '#':
                        self.rect(x + k * scale, y + r * scale, x + k * scale + scale - 1, y + r * scale + scale - 1, c)
            x += 3 * scale + scale

    def xpm(self, name):
        used = sorted({p for row in self.px for p in row})
        lines = ['"%d %d %d 1"' % (self.w, self.h, len(used))]
        lines += ['"%s c %s"' % (k, self.colors[k]) for k in used]
        lines += ['"%s"' % ''.join(row) for row in self.px]
        return lines


def page(size, fill='g', x0=None):
    img = Img(size, size)
    m = max(1, size // 8)
    fold = max(3, size // 4)
    left, right, top, bottom = m + (0 if x0 is None else x0), size - m - 1, 0, size - 1
    img.rect(left, top, right, bottom, fill)
    img.frame(left, top, right, bottom, 'k')
    for i in range(fold):  # folded corner
        for x in range(right - fold + 1 + i, right + 1):
            img.set(x, top + i, '.')
        img.set(right - fold + i, top + i, 'k')
    img.rect(right - fold, top, right - fold, top + fold, 'k')
    img.rect(right - fold, top + fold, right, top + fold, 'k')
    return img, left, right


def typed(size, label, color):
    img, left, right = page(size)
    img.colors['c'] = color
    band = size // 3 if size > 16 else 7
    img.rect(left + 1, size - 1 - band, right - 1, size - 2, 'c')
    scale = 2 if size > 16 else 1
    width = len(label) * 4 * scale - scale
    img.text(label, left + 1 + max(0, (right - left - 1 - width) // 2), size - 1 - band + max(1, (band - 5 * scale) // 2),
             scale, 'w')
    return img


def folder(size, body, tab):
    img = Img(size, size)
    top = size // 4
    img.rect(1, top - 2, size // 2, top, tab)
    img.rect(1, top, size - 2, size - 3, body)
    img.frame(1, top, size - 2, size - 3, 'k')
    img.frame(1, top - 2, size // 2, top, 'k')
    return img


def macro(size):
    img = Img(size, size)
    img.rect(1, 2, size - 2, size - 3, 'w')
    img.frame(1, 2, size - 2, size - 3, 'b')
    scale = 2 if size > 16 else 1
    img.text('$', (size - 3 * scale) // 2, (size - 5 * scale) // 2, scale, 'b')
    return img


def stack(size):
    img = Img(size, size)
    for i, off in enumerate((12, 6, 0)):
        p, _, _ = page(32)
        for y in range(32):
            for x in range(32):
                if p.px[y][x] != '.':
                    img.set(x + off + 2, y + 14 - off, p.px[y][x])
    return img


def c_array(name, img):
    return 'static const char *%s[] = {\n    %s};\n' % (name, ',\n    '.join(img.xpm(name)))


def main():
    builtin = [('tv_page_xpm', page(32)[0]), ('tv_page_outline_xpm', page(32, 'w')[0]),
               ('tv_page_mini_xpm', page(16)[0]), ('tv_macro_xpm', macro(32)), ('tv_macro_mini_xpm', macro(16)),
               ('tv_folder_xpm', folder(32, 'f', 'F')), ('tv_folder_mini_xpm', folder(16, 'f', 'F')),
               ('tv_dir_xpm', folder(32, 'F', 'd')), ('tv_dir_mini_xpm', folder(16, 'F', 'd')),
               ('tv_drag_xpm', stack(48))]
    with open('tarvel/shell/typeicons.h', 'w') as out:
        out.write('// Built-in icons of file types and nodes (drawn by scripts/make_type_icons.py).\n#pragma once\n\n')
        for name, img in builtin:
            out.write(c_array(name, img) + '\n')
    types = [('c', 'C', '#3060c0'), ('cxx', 'C++', '#8040a0'), ('h', 'H', '#308040'), ('f', 'F', '#d07020'),
             ('o', 'O', '#606060'), ('a', 'A', '#806030'), ('exe', 'EXE', '#c03030'), ('l', 'L', '#208080'),
             ('y', 'Y', '#208080'), ('mak', 'MK', '#707020'), ('s', 'S', '#4050a0')]
    os.makedirs('config/icons/mini', exist_ok=True)
    for name, label, color in types:
        for size, path in ((32, 'config/icons/%s.xpm' % name), (16, 'config/icons/mini/%s.xpm' % name)):
            img = typed(size, label if size > 16 else label[0], color)
            with open(path, 'w') as out:
                out.write('/* XPM */\n' + c_array(name + '_xpm', img).replace('const char', 'char'))


main()
