#!/usr/bin/perl
use strict;
# comment
my $x = 10 / 2;
my @parts = split /,\s*/, $line;
if ($x > 3)
{
    print "big $x\n";
} elsif (-e $file) {
    print 'exists';
}
$s =~ s{foo}{bar}g;
$t =~ s/a/b/;
my @w = qw(a (b) c);
sub first {
    my ($a) = @_;
    return $a;
}
sub forward;
sub second
{
    local $_ = shift;
    tr/a-z/A-Z/;
}
print __LINE__, __FILE__;
=head1 NAME

doc text
=cut
print <<EOF, <<"END";
body $x
EOF
second body
  END
$Foo::bar = %::h;
format STDOUT =
@<<<< @>>>>
.
__DATA__
data line
