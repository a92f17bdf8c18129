// A page that navigates in a loop to long, filtered URLs full of control characters: the real
// child hands every URL to the browser process whole, but what it logs of them neither rolls the
// shared log over and over, pushing out what the installation's other processes logged, nor puts
// a control character into the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "browser_process/renderer_driver.h"
#include "file_contents.h"
#include "measurements.h"
#include "stress_scale.h"
#include "temporary_log_directory.h"

namespace {

using stress::Measure;

constexpr int kBackups = 10;
constexpr int kUrlLength = 60000;

// The bytes that the ANSI code page leaves undefined, which read back as the C1 controls of
// their value; the code page's other bytes from 0x80 to 0x9F are printable characters.
bool IsC1InTheCodePage(unsigned char byte) {
  return byte == 0x81 || byte == 0x8d || byte == 0x8f || byte == 0x90 || byte == 0x9d;
}

// The URL the page below navigates to the `index`th time, as the browser process gets it: the
// page's controls percent-encoded, as a browser writes the URL.
std::u16string PageUrl(std::int64_t index) {
  const std::u16string head = u"https://f.test/" + CefString(std::to_string(index)).ToString16() +
                              u"/\x1b]0;spoofed\x07\x0b\x0c\x1c\x1d\x1e\u0085";
  const std::u16string tail = u"\x1b[2J";
  const std::u16string encodedHead = u"https://f.test/" +
                                     CefString(std::to_string(index)).ToString16() +
                                     u"/%1B]0;spoofed%07%0B%0C%1C%1D%1E%C2%85";
  return encodedHead + std::u16string(kUrlLength - head.size() - tail.size(), u'x') + u"%1B[2J";
}

std::string BackupText(int index) { return "backup " + std::to_string(index) + "\r\n"; }

TEST(LogFlood, FilteredNavigationsToLongUrlsLeaveEveryBackupInPlace) {
  const std::int64_t navigations = stress::Sized(250, 1000);
  Measure("navigations", navigations);
  Measure("url_length", kUrlLength);

  test_support::TemporaryLogDirectory directory;
  const std::filesystem::path child = directory.path() / "tessaly-child";
  std::filesystem::copy_file(TESSALY_CHILD_PATH, child);
  directory.Write("config.ini", "[Log]\nLevel=1\n[UrlFilter]\nBeforeNavigation=https://f.test/\n");
  const std::filesystem::path logDirectory = directory.path() / "log" / "tessaly";
  std::filesystem::create_directories(logDirectory);
  const std::filesystem::path log = logDirectory / "tessaly.log";
  for (int index = 1; index <= kBackups; ++index) {
    test_support::WriteWholeFile(log.string() + "." + std::to_string(index), BackupText(index));
  }

  std::int64_t urlsReceived = 0;
  std::int64_t wholeUrls = 0;
  std::int64_t errors = 0;
  browser_process::DriverOptions options;
  options.child.childPath = child.string();
  options.timeoutMs = 60000;
  std::string error;
  {
    auto driver = browser_process::RendererDriver::Start(
        options,
        [&](const browser_process::Event& event) {
          if (event.kind == browser_process::EventKind::kError && ++errors <= 5) {
            ADD_FAILURE() << "host error: " << event.text;
          }
          if (event.kind != browser_process::EventKind::kMessage ||
              event.name.ToString() != "OnBeforeNavigation") {
            return;
          }
          if (event.args->GetString(0) == CefString(PageUrl(urlsReceived))) ++wholeUrls;
          ++urlsReceived;
        },
        &error);
    ASSERT_TRUE(driver) << error;
    ASSERT_EQ(driver->Load(1, "http://page.test/", "<p>flood</p>"),
              browser_process::LoadOutcome::kLoaded);
    const std::string script =
        "var tail = '\\x1b[2J';"
        "for (var i = 0; i < " +
        std::to_string(navigations) +
        "; ++i) {"
        "  var head = 'https://f.test/' + i + '/\\x1b]0;spoofed\\x07\\x0b\\x0c\\x1c\\x1d\\x1e\\x85';"
        "  location.href = head + 'x'.repeat(" +
        std::to_string(kUrlLength) +
        " - head.length - tail.length) + tail;"
        "}";
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = driver->Eval(1, "main", script);
    ASSERT_TRUE(outcome && outcome->ok) << (outcome ? outcome->text : "no answer");
    ASSERT_TRUE(driver->WaitUntil([&] { return urlsReceived >= navigations; }, "every URL"));
    Measure("milliseconds", std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
    driver->Quit();
  }
  EXPECT_EQ(urlsReceived, navigations);
  EXPECT_EQ(wholeUrls, navigations) << "the browser process gets every URL whole";

  std::int64_t backupsInPlace = 0;
  for (int index = 1; index <= kBackups; ++index) {
    if (test_support::ReadWholeFile(log.string() + "." + std::to_string(index)) ==
        BackupText(index)) {
      ++backupsInPlace;
    }
  }
  Measure("backups_in_place", backupsInPlace);
  EXPECT_EQ(backupsInPlace, kBackups);

  const std::string written = test_support::ReadWholeFile(log);
  Measure("log_bytes", static_cast<std::int64_t>(written.size()));
  std::int64_t records = 0;
  std::int64_t controls = 0;
  for (std::size_t at = 0; at < written.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(written[at]);
    if (byte == '\r' && at + 1 < written.size() && written[at + 1] == '\n') {
      ++records;
      ++at;
    } else if (byte < 0x20 || byte == 0x7f || IsC1InTheCodePage(byte)) {
      ++controls;
    }
  }
  Measure("records", records);
  Measure("control_bytes", controls);
  EXPECT_EQ(records, navigations);
  EXPECT_EQ(controls, 0);
}

}  // namespace
