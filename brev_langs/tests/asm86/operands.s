# an instruction whose operand has parentheses is no macro call
	movq	stderr(%rip), %rdi
	movl	.LC0(,%rax,4), %eax
	MOV	eax, table (ebx)
	lea	..@3(%rip), %rsi
	call	*table(,%rax,8)
# a word that is no register or mnemonic of the module's tables
	leaq	.LC0(%rip), %rdi
# macro calls
	PRINT(msg)
	PRINT (msg)
	PRINT msg, len (msg)
