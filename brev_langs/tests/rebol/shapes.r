#!/usr/bin/rebol -qs
REBOL [
    Title: "Shapes"
    File: %shapes.r
    Email: someone@example.org
    Home: http://www.example.org/shapes/
]

area: func [r [number!]] [r * r * pi]
point: make object! [
    x: 0
    y: 0
    move: func [dx dy] [
        x: x + dx  ; relative move
        y: y + dy
    ]
]
print ["Area:" area 2.5 #"A" $1.50 10:30 1.2.3]
note: {A brace string
   over two ^} lines}
page: <p class="x"> if not empty? page [print 'done/deep]
Show-All: FUNCTION [/local s] [foreach s [1 2] [probe s]] 
