// One object of a web-interface JSON document: its OID key, the member name
// that carries its value (and says its kind), and the value as text.
#ifndef TARNWICK_WEBIF_JSON_ITEM_H
#define TARNWICK_WEBIF_JSON_ITEM_H

#include <string>

namespace tarnwick {

struct JSON_ITEM {
  std::string key;       // dotted decimal OID, written and read unchanged
  std::string typeName;  // "int_value", "string_value", "hex_value", "status" or any other text
  std::string value;     // decimal digits, plain text or hex digits, as the producer made it
};

}  // namespace tarnwick

#endif
