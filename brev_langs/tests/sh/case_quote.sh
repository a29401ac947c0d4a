quote_word ()
{
	case "$1" in
	\')
		n=${#w}
		;;
	*\"*)
		n=1 ;;
	esac
	echo $n
}

next_one ()
{
	echo ok
}

escapes ()
{
	local e='[\\'\'' \t]'
	x=1
}

last ()
{
	echo
}
