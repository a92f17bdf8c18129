// An HTTP proxy on the loopback interface that serves the page store: the engine's network
// process sends every http request to it, so pages from memory load under their own URLs.
// Requests run on the proxy's own threads.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "standin/webkit/ui/page_store.h"

namespace webkit_ui {

class MemoryProxy {
 public:
  // Told, on a proxy thread, of a URL the store does not hold; it is served as an empty
  // document, as the headless engine does.
  using MissingHandler = std::function<void(const std::string& key)>;

  // Empty, with `error` set, when no loopback port could be opened.
  static std::unique_ptr<MemoryProxy> Start(const PageStore& store, MissingHandler onMissing,
                                            std::string* error);
  ~MemoryProxy();
  MemoryProxy(const MemoryProxy&) = delete;
  MemoryProxy& operator=(const MemoryProxy&) = delete;

  // The proxy's address for the engine's proxy settings: http://127.0.0.1:PORT.
  const std::string& uri() const { return uri_; }

  // The request head is read up to this size; browsers send a few hundred bytes, and servers
  // refuse heads past 8 to 64 KiB.
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;

 private:
  MemoryProxy(const PageStore& store, MissingHandler onMissing);
  static gboolean OnConnection(GThreadedSocketService* service, GSocketConnection* connection,
                               GObject* source, gpointer self);
  void Serve(GSocketConnection* connection);

  const PageStore& store_;
  MissingHandler onMissing_;
  GSocketService* service_ = nullptr;
  std::string uri_;
};

}  // namespace webkit_ui
