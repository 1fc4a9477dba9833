// The verbs and resource paths of the device web interface. Every source
// that includes this header gets its own copy of each text (internal
// linkage), built with the library's other process-wide objects when it
// loads. The agent name lives with the exchange itself (http_request.cpp).
// Paths carry no leading slash and are handed to the HTTP layer as they
// stand.
#ifndef TARNWICK_WEBIF_KESTREL_TEXTS_H
#define TARNWICK_WEBIF_KESTREL_TEXTS_H

#include <string>

#include "platform/load_order.h"

namespace tarnwick {

static TW_PROCESS_OBJECT(TW_LOAD_ORDER_TEXTS) const std::string VERB_POST = "POST";
static TW_PROCESS_OBJECT(TW_LOAD_ORDER_TEXTS) const std::string VERB_GET = "GET";
static TW_PROCESS_OBJECT(TW_LOAD_ORDER_TEXTS) const std::string KESTREL_MIB_PATH = "kestrel/mib";
static TW_PROCESS_OBJECT(TW_LOAD_ORDER_TEXTS) const std::string KESTREL_DEVICE_INFO_PATH =
    "kestrel/device_info?src=template";
// No request carries a method override; the texts are kept with the others.
static TW_PROCESS_OBJECT(TW_LOAD_ORDER_TEXTS) const std::string METHOD_OVERRIDE_GET = "X-HTTP-Method-Override:GET";
static TW_PROCESS_OBJECT(TW_LOAD_ORDER_TEXTS) const std::string METHOD_OVERRIDE_POST = "X-HTTP-Method-Override:POST";

}  // namespace tarnwick

#endif
