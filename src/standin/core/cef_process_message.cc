/*
 * Holds a process message as a name and a list of arguments. A new message starts with a fresh
 * list, and the receiver of GetArgumentList shares that list with the message, so filling it fills
 * the message.
 */
#include "engine/cef_process_message.h"

#include <utility>

namespace {

class ProcessMessageImpl final : public CefRefCounted<CefProcessMessage> {
 public:
  ProcessMessageImpl(CefString name, CefRefPtr<CefListValue> arguments)
      : name_(std::move(name)), arguments_(std::move(arguments)) {}

  bool IsValid() const override { return true; }
  const CefString& GetName() const override { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const override { return arguments_; }
  CefRefPtr<CefProcessMessage> Copy() const override {
    // The list is copied as well, so changing the copy's arguments leaves this message as it was.
    return new ProcessMessageImpl(name_, arguments_->Copy());
  }

 private:
  CefString name_;
  CefRefPtr<CefListValue> arguments_;
};

}  // namespace

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(CefString name) {
  return new ProcessMessageImpl(std::move(name), CefListValue::Create());
}
