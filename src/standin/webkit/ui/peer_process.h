// Who is at the far end of a loopback TCP connection. A listening port on the loopback interface
// is open to every process of the machine, of any user; the run's own engine processes are the
// ones this process started, so that is what a connection is checked against.
#pragma once

#include <gio/gio.h>

namespace webkit_ui {

// Whether the connection's other socket is held by a process this one started, or by one of
// theirs. The socket's owner and inode come from the kernel's socket diagnostics (or, without
// them, /proc/net/tcp), the processes from /proc: each one's children and open files. Where the
// kernel does not tell, the answer is no.
bool HeldByOwnDescendant(GSocketConnection* connection);

}  // namespace webkit_ui
