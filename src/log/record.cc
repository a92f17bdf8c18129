#include "log/record.h"

namespace comlib::log {

namespace {

// Decimal, with leading zeros up to `width` digits; wider values keep all their digits.
void appendPadded(std::string& out, unsigned value, std::size_t width) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (count < width) out.append(width - count, '0');
  while (count > 0) out.push_back(digits[--count]);
}

}  // namespace

// Written by hand rather than through a format string: the stamp is most of a record's cost.
std::string formatRecord(const SYSTEMTIME& time, std::string_view levelName,
                         std::string_view message) {
  std::string record;
  record.reserve(sizeof("0000-00-00 00:00:00:000 ") + levelName.size() + sizeof(" - ") +
                 message.size());
  appendPadded(record, time.wYear, 4);
  record.push_back('-');
  appendPadded(record, time.wMonth, 2);
  record.push_back('-');
  appendPadded(record, time.wDay, 2);
  record.push_back(' ');
  appendPadded(record, time.wHour, 2);
  record.push_back(':');
  appendPadded(record, time.wMinute, 2);
  record.push_back(':');
  appendPadded(record, time.wSecond, 2);
  record.push_back(':');
  appendPadded(record, time.wMilliseconds, 3);
  record.push_back(' ');
  record.append(levelName).append(" - ").append(message);
  return record;
}

}  // namespace comlib::log
