// Decimal numbers in the texts of the web interface's answers: the code a
// device gives for an object, and the arcs of an answer's key. Both are read
// as the standard library's stoi reads them: leading white space skipped,
// one sign accepted, the reading stopping at the first character that is
// not a digit ("12abc" is 12).
#ifndef TARNWICK_WEBIF_DECIMAL_TEXT_H
#define TARNWICK_WEBIF_DECIMAL_TEXT_H

#include <cstdint>
#include <string>

namespace tarnwick {

enum class DecimalRead { kOk, kNoDigit, kOutOfRange };

// *value is written only with kOk; kOutOfRange outside the signed 32-bit
// range.
DecimalRead ReadDecimalInt32(const std::string &text, int32_t *value);

// The same, throwing std::invalid_argument ("invalid stoi argument") when no
// digit is read and std::out_of_range ("stoi argument out of range").
int32_t DecimalToInt32(const std::string &text);

}  // namespace tarnwick

#endif
