package Demo;

sub is_tag {
    my $tag = shift;
    return $tag =~
    /^ [a-z]{2,3}
    $/xs ? 1 : 0;
}

sub after_modifiers {
    my ($this, $new) = @_;
    return if $new / 10 == $this->last / 10;
    return $this->y / 2;
}

sub after_method {
    my $re = qr{
        \d{1,2}       # day
        \w+ (?:\s+)?  # month
    }x;
    (my $p = shift) =~ s{\Q$h->{lib}\E[\\/]CORE}{$h->{src}/lib}g;
    $p =~ s{a{2}}
           {b}g;
    return $p;
}

sub after_brackets {
    return 1;
}
1;
