#include "log_capture.h"

#include <memory>

#include "log/appender.h"
#include "log/logger.h"

namespace {

// A logger never lets go of an appender, so one appender serves every capture in turn.
class ForwardingAppender : public comlib::log::Appender {
 public:
  void append(const std::string& record) override {
    if (target) target->push_back(record);
  }
  std::vector<std::string>* target = nullptr;
};

ForwardingAppender& RootAppender() {
  static const std::shared_ptr<ForwardingAppender> appender = [] {
    auto created = std::make_shared<ForwardingAppender>();
    comlib::log::Logger::getLogger("")->addAppender(created);
    return created;
  }();
  return *appender;
}

}  // namespace

LogCapture::LogCapture(int level) {
  RootAppender().target = &records_;
  comlib::log::Logger::getLogger("")->setLevel(level);
}

LogCapture::~LogCapture() {
  comlib::log::Logger::getLogger("")->setLevel(2);
  RootAppender().target = nullptr;
}
