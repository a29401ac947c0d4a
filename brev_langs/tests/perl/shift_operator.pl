# "<<" after a number or a closing bracket shifts: no here-document
# begins, and the subs below stay subs of their own.
sub debug_flags {
    my $num = 0;
    $num |= (1<<index($flags, $_)) for split //, $on;
    $num = $x[1]<<EOT;
    return $num;
}

sub after_shift {
    print <<EOT;
a here-document still
EOT
    return 1;
}
