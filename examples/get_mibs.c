/* Reads a few system objects of one device with a single call.
 *
 *   get_mibs HOST [COMMUNITY]
 *
 * GetSetMIBs2 starts Windows Sockets, builds its own handle, sends one get
 * and writes each answer back into the block. */
#include <stdio.h>
#include <string.h>

#include "tarnwick.h"

/* After a get the block holds, per item, either the answer's text or bytes
 * with their count, or (an INTEGER or Counter32 answer) an empty text with
 * the number itself as the length; the block does not say which. */
static void print_item(const MIB_ITEM *item) {
    if (item->value[0] != '\0')
        printf("%-22s \"%.*s\"\n", item->oid, item->length, item->value);
    else
        printf("%-22s %d\n", item->oid, item->length);
}

int main(int argc, char **argv) {
    static const char *oids[] = {
        "1.3.6.1.2.1.1.1.0", /* sysDescr */
        "1.3.6.1.2.1.1.2.0", /* sysObjectID */
        "1.3.6.1.2.1.1.5.0", /* sysName */
        "1.3.6.1.2.1.1.6.0", /* sysLocation */
        "1.3.6.1.2.1.2.1.0", /* ifNumber (an INTEGER) */
    };
    enum { N = sizeof oids / sizeof oids[0] };
    static char values[N][256];
    MIB_REQUEST request;
    int i, rc;

    if (argc < 2) {
        fprintf(stderr, "usage: %s HOST [COMMUNITY]\n", argv[0]);
        return 2;
    }
    memset(&request, 0, sizeof request);
    request.readCommunity = argc > 2 ? argv[2] : "public";
    request.writeCommunity = "private";
    request.operation = SNMP_OP_GET;
    request.protocol = SNMP_PROTOCOL_IP;
    request.host = argv[1];
    request.count = N;
    for (i = 0; i < N; i++) {
        request.items[i].oid = oids[i];
        request.items[i].type = SNMP_TYPE_NULL; /* a get: accept any answer kind */
        request.items[i].length = 0;
        request.items[i].value = values[i];
    }

    rc = GetSetMIBs2(&request);
    if (rc != 0) {
        if (rc > 0 && rc < 6)
            fprintf(stderr, "the device answered with SNMP error-status %d\n", rc);
        else if (rc == -1)
            fprintf(stderr, "no answer from %s (or the host does not resolve)\n", argv[1]);
        else
            fprintf(stderr, "GetSetMIBs2 failed: %d\n", rc);
        return 1;
    }
    for (i = 0; i < N; i++) print_item(&request.items[i]);
    return 0;
}
