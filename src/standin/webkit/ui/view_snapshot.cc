/*
 * Asks WebKit for a picture of the view and writes it as a PNG once the asynchronous answer is
 * there. A heap-allocated PendingSnapshot carries path and callback from SaveSnapshot to
 * OnSnapshot, which frees it.
 */
#include "standin/webkit/ui/view_snapshot.h"

namespace webkit_ui {
namespace {

struct PendingSnapshot {
  WebKitWebView* view;  // kept until the snapshot is there
  std::string path;
  std::function<void(const std::string&)> done;
};

void OnSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingSnapshot*>(data);
  GError* failure = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &failure);
  // Stays empty only if both the snapshot and the writing succeed.
  std::string why;
  if (!surface) {
    why = std::string("WebKit made no snapshot: ") + (failure ? failure->message : "no reason");
    if (failure) g_error_free(failure);
  } else {
    const cairo_status_t written = cairo_surface_write_to_png(surface, pending->path.c_str());
    if (written != CAIRO_STATUS_SUCCESS) {
      why = "cannot write " + pending->path + ": " + cairo_status_to_string(written);
    }
    cairo_surface_destroy(surface);
  }
  // Runs before the view's reference is dropped, so the view still exists during the callback.
  pending->done(why);
  g_object_unref(pending->view);
  delete pending;
}

}  // namespace

void SaveSnapshot(WebKitWebView* view, const std::string& path,
                  std::function<void(const std::string& why)> done) {
  auto* pending = new PendingSnapshot{WEBKIT_WEB_VIEW(g_object_ref(view)), path, std::move(done)};
  // No cancellable is passed, so a caller cannot call the request off.
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, &OnSnapshot, pending);
}

}  // namespace webkit_ui
