sub usage {
    print <<"    EOT";
    usage: prog [options]
    EOT
    return 1;
}

sub last_one { return 3; }
