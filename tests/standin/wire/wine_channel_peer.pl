#!/usr/bin/perl
# The browser process's end of the channel for a Windows program under Wine:
#   wine_channel_peer.pl PROGRAM ARGUMENT...
# starts the program with one end of a socket pair as its descriptor 3 (what `--ipc-fd=3` names),
# and /dev/null as its descriptor 4 (one that is no socket), and sends every frame it reads back as it came, until a quit frame, on which it closes its end.
# Exits as the program does. Frames are only counted here (a length and a kind), never decoded.
use strict;
use warnings;
use Fcntl qw(F_SETFD);
use POSIX qw(dup2);
use Socket qw(AF_UNIX SOCK_STREAM PF_UNSPEC);

my $quit_kind = 9;
$SIG{PIPE} = 'IGNORE';

socketpair(my $peer, my $child, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "socketpair: $!\n";
my $pid = fork() // die "fork: $!\n";
if ($pid == 0) {
  # Opened while the peer's end still takes its number, so that neither lands on 3 or 4 before
  # it is moved there.
  open(my $null, '<', '/dev/null') or die "/dev/null: $!\n";
  close $peer;
  my @inherited;
  for ([$child, 3], [$null, 4]) {
    my ($handle, $fd) = @$_;
    dup2(fileno($handle), $fd) // die "dup2: $!\n" if fileno($handle) != $fd;
    # Kept open until the exec: a handle made on a descriptor closes it when it goes.
    open(my $kept, '+<&=', $fd) or die "fd $fd: $!\n";
    fcntl($kept, F_SETFD, 0) or die "fcntl: $!\n";
    push @inherited, $kept;
  }
  exec { $ARGV[0] } @ARGV or die "exec $ARGV[0]: $!\n";
}
close $child;

my $pending = '';
READ: while (sysread($peer, my $chunk, 65536)) {
  $pending .= $chunk;
  while (length($pending) >= 4) {
    my $length = unpack('V', $pending);
    last if length($pending) < 4 + $length;
    my $frame = substr($pending, 0, 4 + $length, '');
    last READ if $length > 0 && ord(substr($frame, 4, 1)) == $quit_kind;
    for (my $offset = 0; $offset < length($frame);) {
      my $written = syswrite($peer, $frame, length($frame) - $offset, $offset);
      last READ unless defined $written;
      $offset += $written;
    }
  }
}
close $peer;

waitpid($pid, 0);
exit($? & 127 ? 128 + ($? & 127) : $? >> 8);
