#include "webif/decimal_text.h"

#include <stdexcept>

namespace tarnwick {

DecimalRead ReadDecimalInt32(const std::string &text, int32_t *value) {
  size_t i = 0;
  // White space of the C locale.
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t firstDigit = i;
  // A magnitude that may reach 2^31 for the most negative number; past
  // that, the digits are only counted.
  int64_t magnitude = 0;
  bool tooLarge = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (tooLarge) continue;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) tooLarge = true;
  }
  if (i == firstDigit) return DecimalRead::kNoDigit;
  if (tooLarge || (!negative && magnitude > INT32_MAX)) return DecimalRead::kOutOfRange;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return DecimalRead::kOk;
}

int32_t DecimalToInt32(const std::string &text) {
  int32_t value = 0;
  switch (ReadDecimalInt32(text, &value)) {
    case DecimalRead::kNoDigit: throw std::invalid_argument("invalid stoi argument");
    case DecimalRead::kOutOfRange: throw std::out_of_range("stoi argument out of range");
    case DecimalRead::kOk: break;
  }
  return value;
}

}  // namespace tarnwick
