# A quote-like operator with ":" or a quote as its delimiter ends where
# its parts end: the subs below it stay subs of their own.
sub _win32_cwd {
    my $p = shift;
    $p =~ s:\\:/:g;
    $p =~ tr:a-z:A-Z:;
    my $q = q'single';
    return File::Spec::Unix::canonpath($p);
}

sub _win32_cwd_simple {
    return 1;
}
