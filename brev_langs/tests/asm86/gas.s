	.file	"list.c"
	.text
	.globl	list_push
	.type	list_push, @function
list_push:
.LFB12:
	.cfi_startproc
	pushq	%rbx
	movq	%rdi, %rbx		# keep the head
	movl	$24, %edi
	call	malloc@PLT
	testq	%rax, %rax
	je	.L4
	  /* a block comment after blanks */
	movq	%rbx, 8(%rax)	/* and inside a line */
	MOVQ	$0x10, (%rax,%rdx,8)
	incbin	"blob.bin"
	INCBIN	"blob.bin"
	jmp	. + 2
	lea	..@3(%rip), %rsi
	call	a_name_longer_than_any_mnemonic
.L4:
.L5 :
	popq	%rbx
	ret
	.cfi_endproc
.LFE12:
	.size	list_push, .-list_push
	.section	.rodata.str1.1,"aMS",@progbits,1
.LC0:
	.string	"a \"quoted\" string
that goes on"
	.ident	"GCC"

# 1 "list.c"
	.section	.note.GNU-stack,"",@progbits
