/*
 * Holds the process-wide backend pointer and high-DPI flag; each release store pairs with an
 * acquire load, so a thread that sees the pointer also sees the backend's earlier setup.
 */
#include "standin/core/backend.h"

#include <atomic>

namespace engine {
namespace {

std::atomic<Backend*> g_backend{nullptr};
std::atomic<bool> g_highDpiSupport{false};

}  // namespace

void SetBackend(Backend* backend) { g_backend.store(backend, std::memory_order_release); }

Backend* GetBackend() { return g_backend.load(std::memory_order_acquire); }

bool HighDpiSupportEnabled() { return g_highDpiSupport.load(std::memory_order_acquire); }

}  // namespace engine

void cef_enable_highdpi_support() {
  engine::g_highDpiSupport.store(true, std::memory_order_release);
}
