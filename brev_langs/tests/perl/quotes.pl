my $re = qr/x(?# note)y/i;
my $q = q{a {nested} b
  continues} . "multi
line";
print $h{s} + $y->tr(1), y => 2;
__END__
the end
