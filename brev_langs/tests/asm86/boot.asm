; boot sector
%define SECTORS 4
%macro PRINT 1
        mov si, %1
%endmacro
#include "defs.h"
        section .text
        global start

start:
        MOV eax, 1              ; load
        mov     ebx, [esi+4]
        cmp al, 'a'
        jne .skip
        movx eax, ebx
.skip:  nop
loop1 :
        push dword 0x10
        db "text", 0
        /* block
           comment */
        PRINT(msg)
        int 0x80
        lea edx, msg        # att style comment
msg:    db 'hello', #10
%define LONG \
        value
        ret
