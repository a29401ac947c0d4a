package Demo;

sub path_of {
    my ($name) = @_;
    $name =~ s,::,/,g;
    return $name;
}

sub is_abs {
    my $p = shift;
    return $p =~ m,^/,;
}

sub both {
    my $v = shift;
    $v =~ m!a/b! and $v =~ s{/}{::}g;
    $v =~ tr,/,:,;
    $v =~ y|/|.|;
    return $v =~ m#/#;
}

sub last_one {
    return 1;
}
1;
