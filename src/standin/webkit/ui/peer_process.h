// Who is at the far end of a loopback TCP connection. A listening port on the loopback interface
// is open to every process of the machine, of any user; the run's own engine processes are the
// ones this process started, so that is what a connection is checked against.
#pragma once

#include <gio/gio.h>

namespace webkit_ui {

// Whether the connection's other socket is held by a process this one started, or by one of
// theirs. Read from /proc: the socket's owner and inode from the table of TCP sockets, the
// processes from each one's list of children. Where /proc does not tell, the answer is no.
bool HeldByOwnDescendant(GSocketConnection* connection);

}  // namespace webkit_ui
