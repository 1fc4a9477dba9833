// The JSON documents of the device web interface. Neither half is a general
// JSON writer or reader: the writer joins fixed pieces so that a document
// comes out byte for byte in the layout the devices take, and the reader is a
// positional scanner that knows only the layout the devices answer with,
// keeping its tolerance (and its blind spots) exactly.
//
// All texts are byte strings of the system code page.
#ifndef TARNWICK_WEBIF_JSON_TEXT_H
#define TARNWICK_WEBIF_JSON_TEXT_H

#include <string>
#include <vector>

#include "webif/json_item.h"

namespace tarnwick {

// Writes over out the document of items, a "response" array when the first
// item's type name is "status", else a "request" array; CR LF line ends and
// no line end after the closing brace. "int_value" and "status" values are
// written unquoted, "string_value" values quoted and escaped, every other
// value quoted as it stands; keys and type names are never escaped.
// The list is taken over and destroyed when the call ends.
// False for an empty list (out untouched) or after a standard exception
// (logged; out then holds a partial document).
bool JsonObjectConvertToStr(std::string &out, std::vector<JSON_ITEM> items);

// Scans text (the call's own copy) into out, which is emptied first. Items
// are the members following each "key" name: the first member's value is the
// key, the second member's name the type name; "int_value" and "status"
// values are everything up to the item's closing brace with white space
// removed, other values the text between the next two double quotes, not
// unescaped. False when the text names neither a "request" nor a "response"
// array, when a colon, quote or brace the scan needs is missing, or after a
// standard exception (logged); out then holds the items completed before.
bool JsonStrConvertToObject(std::string text, std::vector<JSON_ITEM> &out);

// Appends value to out with \b \t \n \f \r \" \/ \\ escaped; every other
// byte, control bytes and bytes from 0x80 up included, is copied unchanged.
void JsonEscapeString(const std::string &value, std::string &out);

// text without any CR, LF, space or TAB.
std::string JsonStripWhitespace(std::string text);

// Cuts text after the first ch and returns true; false, text unchanged, when
// text holds no ch.
bool JsonSkipPast(char ch, std::string &text);

}  // namespace tarnwick

#endif
