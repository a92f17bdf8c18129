// The certificate the memory proxy presents for every https host: made afresh for each run, its
// key never leaves the process, and only the run's own web context is told to trust it.
#pragma once

#include <gio/gio.h>

#include <string>

namespace webkit_ui {

// A self-signed certificate with its private key; null, with `error` set, when none could be
// made. The caller owns the reference.
GTlsCertificate* MakeRunCertificate(std::string* error);

}  // namespace webkit_ui
