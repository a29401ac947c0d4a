cat <<EOF
body $x
  EOF
EOF
cat <<-'END' > out
	indented
	END
END
echo after
case $v in
  a)
    cmd
    ;;
  *) other ;;
esac
echo "multi
line" continued \
  next
y=$(ls $(pwd))
z=$[1+2] && w=$((3 * (4 + 5)))
